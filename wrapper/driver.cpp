#include "wrapper/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "runtime/control.h"
#include "runtime/finish.h"
#include "runtime/log_prefix.h"
#include "runtime/options.h"
#include "runtime/status.h"
#include "wrapper/archive.h"
#include "wrapper/checkpoint.h"
#include "wrapper/earlier_run.h"
#include "wrapper/task_launch.h"

WRAPPER_STATE wrapper_state;

// Exit status of a job whose task failed.
static const int EXIT_CHILD_FAILED = 195;

void parse_command_line(int argc, char** argv, int& nthreads) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--nthreads") != 0) continue;
        if (i + 1 >= argc) {
            char prefix[256];
            fprintf(stderr, "%s wrapper: --nthreads has no value; using %d\n",
                    noxta_log_prefix(prefix, sizeof(prefix)), nthreads);
            break;
        }
        nthreads = atoi(argv[++i]);
    }
}

int start_daemons(int argc, char** argv) {
    for (TASK& daemon : wrapper_state.job.daemons) {
        int retval = daemon.launch(argc, argv);
        if (retval) return retval;
    }
    return 0;
}

void stop_daemons() {
    std::vector<uint32_t> pids;
    for (const TASK& daemon : wrapper_state.job.daemons) {
        if (daemon.process_id) pids.push_back((uint32_t)daemon.process_id);
    }
    terminate_pids(pids);
    for (TASK& daemon : wrapper_state.job.daemons) release_task_process(daemon);
}

// Stops the daemons, then ends whatever else the job's processes left
// running (their children, orphans kept in the wrapper's tree), so that no
// process of the job outlives it on any platform.
static void end_job_processes() {
    stop_daemons();
    terminate_descendants();
    forget_task_processes();
}

void handle_client_status(TASK& task) {
    RUNTIME_STATUS status;
    noxta_read_status(status);
    if (status.client_lost || status.quit_received || status.abort_received) {
        task.kill_tree();
        stop_daemons();
        terminate_own_process(0);
    }
    if (status.suspended_by_client) {
        if (!task.is_suspended) task.suspend_process();
    } else if (task.is_suspended) {
        task.resume_process();
    }
}

std::vector<uint32_t> running_task_pids(const TASK& task) {
    std::vector<uint32_t> pids;
    if (task.process_id) pids.push_back((uint32_t)task.process_id);
    for (const TASK& daemon : wrapper_state.job.daemons) {
        if (daemon.process_id) pids.push_back((uint32_t)daemon.process_id);
    }
    return pids;
}

// Polls task i until it ends; returns its exit status.
static int run_task(TASK& task, int i) {
    const JOB_PROGRESS& progress = wrapper_state.progress;
    double task_cpu = 0;
    int poll_count = 0;
    int status = 0;
    while (!task.check_exit(status)) {
        handle_client_status(task);
        double f = task.fraction_done_from_file();
        if (poll_count % 10 == 0) task_cpu = task.measure_cpu_time();
        noxta_report_status(task_cpu + task.cpu_before, wrapper_state.checkpoint_cpu,
                            progress.fraction_during(i, f));
        if (task.checkpoint_seen()) {
            task_cpu = task.measure_cpu_time();
            wrapper_state.checkpoint_cpu = task_cpu + task.cpu_before;
            save_wrapper_checkpoint(i, wrapper_state.checkpoint_cpu);
        }
        noxta_sleep_for(POLL_PERIOD);
        if (!task.is_suspended) task.run_seconds += POLL_PERIOD;
        poll_count++;
        task.orphan_cpu += reap_orphan_zombies(running_task_pids(task));
    }
    return status;
}

void wrapper_main(int argc, char** argv) {
    char prefix[256];
    WRAPPER_STATE& ws = wrapper_state;
    ws.argc = argc;
    ws.argv = argv;

    set_own_priority_normal();
    become_child_subreaper();
    parse_command_line(argc, argv, ws.nthreads);

    // The project directory is known before the job file is read, so that
    // $PROJECT_DIR in it names the real directory.
    read_init_data_file("init_data.xml", ws.init_data);
    JOB_MACROS macros;
    macros.project_dir = ws.init_data.project_dir;
    macros.nthreads = ws.nthreads;

    int retval = read_job_file(ws.job, macros);
    if (retval) {
        fprintf(stderr, "%s can't parse job file: %d\n", noxta_log_prefix(prefix, sizeof(prefix)), retval);
        noxta_finish(retval);
    }

    unpack_inputs();

    retval = load_wrapper_checkpoint(ws.ntasks_completed, ws.checkpoint_cpu);
    if (retval && !ws.job.zip_output.zipfilename.empty()) {
        save_wrapper_checkpoint(0, 0.0);
        record_initial_files();
    }

    RUNTIME_OPTIONS options;
    memset(&options, 0, sizeof(options));
    options.is_main_program = 1;
    options.watch_heartbeat = 1;
    options.handle_control_messages = 1;
    noxta_runtime_init(options);
    // The lock file is ours now: whatever a killed wrapper left in this slot
    // can go.
    end_processes_of_earlier_run();

    fprintf(stderr, "%s wrapper: starting\n", noxta_log_prefix(prefix, sizeof(prefix)));
    noxta_copy_init_data(ws.init_data);

    int ntasks = (int)ws.job.tasks.size();
    if (ws.ntasks_completed > ntasks) {
        fprintf(stderr, "%s Checkpoint file: ntasks_completed too large: %d > %d\n",
                noxta_log_prefix(prefix, sizeof(prefix)), ws.ntasks_completed, ntasks);
        noxta_finish(1);
    }
    ws.progress.set_weights(ws.job.tasks);

    retval = start_daemons(argc, argv);
    if (retval) {
        fprintf(stderr, "%s start_daemons(): %d\n", noxta_log_prefix(prefix, sizeof(prefix)), retval);
        end_job_processes();
        noxta_finish(retval);
    }

    for (int i = 0; i < ntasks; i++) {
        // Finished in an earlier run (a negative count skips nothing).
        if (i < ws.ntasks_completed) continue;
        TASK& task = ws.job.tasks[i];
        task.cpu_before = ws.checkpoint_cpu;
        retval = task.launch(argc, argv);
        if (retval) {
            end_job_processes();
            noxta_finish(retval);
        }
        int status = run_task(task, i);
        if (status) {
            if (task.exit_signal) {
                // No exit code: the task was ended by a signal.
                fprintf(stderr, "%s app exit status: 0x%x (killed by signal %d, %s)\n",
                        noxta_log_prefix(prefix, sizeof(prefix)), status, task.exit_signal,
                        task_signal_name(task.exit_signal));
            } else {
                fprintf(stderr, "%s app exit status: 0x%x\n", noxta_log_prefix(prefix, sizeof(prefix)), status);
            }
            end_job_processes();
            noxta_finish(EXIT_CHILD_FAILED);
        }
        double cpu = task.cpu_at_exit + task.cpu_before;
        noxta_report_status(cpu, cpu, ws.progress.fraction_before(i + 1));
        ws.checkpoint_cpu = cpu;
        save_wrapper_checkpoint(i + 1, cpu);
    }

    end_job_processes();
    pack_outputs();
    noxta_finish(0);
}
