// The wrapper's driver: start-up, the task loop and its once-a-second poll.
#pragma once

#include <cstdint>
#include <vector>

#include "records/app_init_data.h"
#include "wrapper/job_file.h"
#include "wrapper/progress.h"

struct WRAPPER_STATE {
    int argc = 0;
    char** argv = nullptr;
    int nthreads = 1;
    JOB_DESC job;
    APP_INIT_DATA init_data;  // the driver's copy; tasks take project_dir from it
    JOB_PROGRESS progress;
    int ntasks_completed = 0;
    double checkpoint_cpu = 0;
};

extern WRAPPER_STATE wrapper_state;

const double POLL_PERIOD = 1.0;

// Reads "--nthreads N" pairs from argv[1..]; warns about a trailing
// "--nthreads" without a value (nthreads then keeps its value).
void parse_command_line(int argc, char** argv, int& nthreads);

// Launches every daemon in job-file order: 0, or the first failing result.
int start_daemons(int argc, char** argv);
// Terminates the daemons that were started.
void stop_daemons();

// Passes the client's requests on to the running task; ends the process
// (status 0) on quit, abort or a lost client.
void handle_client_status(TASK& task);

// The processes whose exit statuses the driver still needs: the running
// task and the daemons. Other ended children are reaped at each poll, and
// their CPU time goes to the running task.
std::vector<uint32_t> running_task_pids(const TASK& task);

// Runs the whole job; never returns.
[[noreturn]] void wrapper_main(int argc, char** argv);
