// The wrapper's driver: start-up, the task loop and its once-a-second poll
// (with waits that wake at the task's end and at the client's requests),
// and the one way the job ends. Everything here runs on the main thread;
// the driver's state is a local of wrapper_main, handed to what needs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/child_ends.h"
#include "job/job_file.h"
#include "link/wrapper_log_lines.h"
#include "records/app_init_data.h"
#include "runtime/control.h"
#include "wrapper/progress.h"

// The wrapper's command line as it was split, program path first: the
// driver reads "--nthreads" from it, and every launch appends its words
// (argv[1..argc-1], "--nthreads" and its value among them) for a task that
// sets append_cmdline_args. Owned by the process entry.
struct WRAPPER_ARGS {
    int argc = 0;
    char** argv = nullptr;
};

struct WRAPPER_STATE {
    WRAPPER_ARGS args;
    JOB_MACROS macros;        // --nthreads, and the project directory of the init data
    JOB_DESC job;             // as read; its task descriptions move into tasks and daemons
    std::vector<TASK> tasks;
    std::vector<TASK> daemons;
    APP_INIT_DATA init_data;  // the driver's copy, taken from the runtime
    JOB_PROGRESS progress;
    int ntasks_completed = 0;
    double checkpoint_cpu = 0;
    // The daemons' ends are asked for only once a child may have ended.
    CHILD_ENDS_SEEN daemon_ends;
};

const double POLL_PERIOD = 1.0;

// Reads "--nthreads N" pairs from argv[1..]; warns about a trailing
// "--nthreads" without a value (nthreads then keeps its value).
void parse_command_line(int argc, char** argv, int& nthreads);

// Launches every daemon in job-file order: 0, or the first failing result
// of TASK::launch (later daemons are not started).
int start_daemons(std::vector<TASK>& daemons, const WRAPPER_ARGS& args, const JOB_MACROS& macros);
// Terminates the daemons that were started and releases what the wrapper
// holds of them.
void stop_daemons(std::vector<TASK>& daemons);

// What the client's requests ask of the driver for a task.
enum CLIENT_ACTION { CLIENT_NOTHING, CLIENT_END_JOB, CLIENT_SUSPEND, CLIENT_RESUME };
// A lost client, a quit or an abort ends the job; otherwise the task is
// suspended or resumed when it is not as the client wants it.
CLIENT_ACTION client_action(const RUNTIME_STATUS& status, bool task_is_suspended);

// Of the requests that end the job, the first set in this order: a lost
// client, a quit, an abort.
END_REQUEST ending_request_of(const RUNTIME_STATUS& status);
// "client" for the client's message, "signal SIGTERM" for a signal.
std::string request_source_text(int signal_number);
// Where the request that ends the job came from, as its log line says it:
// "client", "signal SIGTERM", "no heartbeat for 30 s", "client process gone".
std::string ending_request_source(END_REQUEST request, const REQUEST_ORIGINS& origins);

// How the job ends: it goes on (a step went well), through the runtime's
// finish (the final report, the marker file for status 0), at once through
// the runtime's exit path with no finish report, or later: the client is
// asked to start the wrapper again once another program lets go of a file.
enum JOB_END { JOB_GOES_ON, END_BY_FINISH, END_AT_ONCE, END_LATER };
// What a step of the job comes to. held names the file for END_LATER (a
// text that lives as long as the process).
struct JOB_OUTCOME {
    JOB_END how = JOB_GOES_ON;
    int status = 0;
    const char* held = nullptr;
    bool goes_on() const { return how == JOB_GOES_ON; }
};

// What an archive step's result comes to: a file held by another program
// ends the job for later (what names it), another failure at once with 1.
JOB_OUTCOME archive_step_outcome(int retval, const char* what);
// What a launch's result comes to: a missing program ends the job at once
// with 1, another failure through the finish with the launch's result.
JOB_OUTCOME launch_outcome(int retval);

// Reads the runtime's status and acts on it for the running task: a quit,
// an abort or a lost client ends the job at once (status 0, or the status
// of an end the runtime recorded at a critical section's end); a suspend or
// resume is passed on to the task. Each action gets its log line.
JOB_OUTCOME handle_client_status(TASK& task);

// Ends every process of the job: the daemons, then everything left in the
// wrapper's tree (the task, their children, orphans), and waits a few
// seconds at most until none of them runs; the slot's record of the task
// groups goes with them.
void end_job_processes(std::vector<TASK>& daemons);
// The one way out of the job, taken by the driver alone: end_job_processes
// first, then the process ends as the outcome says.
[[noreturn]] void end_job(std::vector<TASK>& daemons, const JOB_OUTCOME& outcome);

// Runs the job to what ends it; nothing here ends the process.
JOB_OUTCOME run_job(WRAPPER_STATE& ws);

// Runs the whole job, then ends it; never returns.
[[noreturn]] void wrapper_main(int argc, char** argv);
