// The wrapper's driver: start-up, the task loop and its once-a-second poll
// (with waits that wake at the task's end and at the client's requests),
// and the one way the job ends. Everything here runs on the main thread;
// the driver's state is a local of wrapper_main, handed to what needs it.
#pragma once

#include <cstdint>
#include <vector>

#include "records/app_init_data.h"
#include "runtime/control.h"
#include "job/job_file.h"
#include "wrapper/progress.h"

struct WRAPPER_STATE {
    int argc = 0;
    char** argv = nullptr;
    JOB_MACROS macros;        // --nthreads, and the project directory of the init data
    JOB_DESC job;             // as read; its task descriptions move into tasks and daemons
    std::vector<TASK> tasks;
    std::vector<TASK> daemons;
    APP_INIT_DATA init_data;  // the driver's copy, taken from the runtime
    JOB_PROGRESS progress;
    int ntasks_completed = 0;
    double checkpoint_cpu = 0;
};

const double POLL_PERIOD = 1.0;

// Reads "--nthreads N" pairs from argv[1..]; warns about a trailing
// "--nthreads" without a value (nthreads then keeps its value).
void parse_command_line(int argc, char** argv, int& nthreads);

// Launches every daemon in job-file order: 0, or the first failing result
// of TASK::launch (later daemons are not started).
int start_daemons(std::vector<TASK>& daemons, int argc, char** argv, const JOB_MACROS& macros);
// Terminates the daemons that were started and releases what the wrapper
// holds of them.
void stop_daemons(std::vector<TASK>& daemons);

// What the client's requests ask of the driver for a task.
enum CLIENT_ACTION { CLIENT_NOTHING, CLIENT_END_JOB, CLIENT_SUSPEND, CLIENT_RESUME };
// A lost client, a quit or an abort ends the job; otherwise the task is
// suspended or resumed when it is not as the client wants it.
CLIENT_ACTION client_action(const RUNTIME_STATUS& status, bool task_is_suspended);
// Reads the runtime's status and suspends or resumes the task as it asks.
// True when the job must end at once (with status 0, without the finish).
bool handle_client_status(TASK& task);

// The ways the job ends: through the runtime's finish (the final report,
// the marker file for status 0), or at once through the runtime's exit path
// with no finish report (quit, abort, a lost client; status 1 for a failed
// archive step, a pattern that does not compile, a missing program).
enum JOB_END { END_BY_FINISH, END_AT_ONCE };
// Ends every process of the job: the daemons, then everything left in the
// wrapper's tree (the task, their children, orphans), and waits a few
// seconds at most until none of them runs; the slot's record of the task
// groups goes with them.
void end_job_processes(std::vector<TASK>& daemons);
// The one way out of the job, taken by the driver alone: end_job_processes
// first, then the process ends with status as `how` says.
[[noreturn]] void end_job(std::vector<TASK>& daemons, JOB_END how, int status);

// Runs the whole job; never returns.
[[noreturn]] void wrapper_main(int argc, char** argv);
