#include "wrapper/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/log.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "common/wake_event.h"
#include "diagnostics/diagnostics.h"
#include "runtime/finish.h"
#include "runtime/options.h"
#include "runtime/status.h"
#include "wrapper/archive.h"
#include "wrapper/checkpoint.h"
#include "wrapper/earlier_run.h"
#include "wrapper/task_launch.h"

namespace {

// Exit status of a job whose task failed.
const int EXIT_CHILD_FAILED = 195;

// How long the end of the job waits for killed processes to be gone.
const double JOB_END_WAIT_SECONDS = 5.0;

// Seconds after which the client is asked to start the wrapper again when
// another program holds a file of the slot.
const int HELD_FILE_DELAY = 60;

// The processes whose exit statuses the driver waits for itself: the running
// task and the daemons. Other ended children are reaped at each poll, and
// their CPU time goes to the running task.
std::vector<uint32_t> running_task_pids(const std::vector<TASK>& daemons, const TASK& task) {
    std::vector<uint32_t> pids;
    if (task.process_id) pids.push_back((uint32_t)task.process_id);
    for (const TASK& daemon : daemons) {
        if (daemon.process_id) pids.push_back((uint32_t)daemon.process_id);
    }
    return pids;
}

// ", killed by signal 9, SIGKILL" when a signal ended the task, else "".
std::string signal_text(int exit_signal) {
    if (!exit_signal) return "";
    char text[64];
    snprintf(text, sizeof(text), ", killed by signal %d, %s", exit_signal, task_signal_name(exit_signal));
    return text;
}

// Says once of each daemon that has ended by itself that it has, and how.
void report_ended_daemons(std::vector<TASK>& daemons) {
    for (TASK& daemon : daemons) {
        CHILD_EXIT exit;
        if (daemon.has_ended || !daemon.process_id || !task_process_ended(daemon, exit)) continue;
        daemon.has_ended = true;
        daemon.exit_signal = exit.signal;
        log_line("wrapper: daemon %s ended on its own with exit status 0x%x%s\n", daemon.desc.application.c_str(),
                 (unsigned)exit.status, signal_text(exit.signal).c_str());
    }
}

// A task stopped at its time limit was ended with every process of the
// wrapper's tree, the daemons among them (as the job file's rules say): they
// did not end on their own, and their ids are not theirs to kill again.
void collect_daemons_killed_with(const TASK& task, std::vector<TASK>& daemons) {
    if (task.desc.time_limit == 0 || task.run_seconds <= task.desc.time_limit) return;
    for (TASK& daemon : daemons) {
        if (daemon.has_ended || !daemon.process_id) continue;
        CHILD_EXIT exit;
        wait_briefly_for_end(daemon, exit);
        daemon.has_ended = true;
    }
}

// How the poll of a task ended.
enum TASK_RUN_END { TASK_ENDED, CLIENT_ENDS_JOB };

// Polls task i until it ends (status set) or the client ends the job. The
// driver waits on the task's end and on the runtime's request event, each
// wait at most until the next poll: a request is acted on at every wake,
// the rest of the poll (fraction, CPU sample, report, checkpoint look) comes
// once a second. The task's run seconds are the measured time of its waits
// and polls while it is not suspended.
TASK_RUN_END run_task(WRAPPER_STATE& ws, TASK& task, int i, int& status) {
    const std::vector<uint32_t> keep_pids = running_task_pids(ws.daemons, task);
    double task_cpu = 0;
    int poll_count = 0;
    double now = monotonic_seconds();
    double next_poll = now;  // the first poll comes at once
    // A wait that reports the task's end when its end cannot be collected
    // would return at once for ever: its end is then no longer waited on.
    bool watch_end = true, end_reported = false;
    while (!task.check_exit(status, keep_pids)) {
        if (end_reported) watch_end = false;
        if (handle_client_status(task)) return CLIENT_ENDS_JOB;
        if (now >= next_poll) {
            double f = task.fraction_done_from_file();
            if (poll_count % 10 == 0) task_cpu = task.measure_cpu_time(keep_pids);
            noxta_report_status(task_cpu + task.cpu_before, ws.checkpoint_cpu, ws.progress.fraction_during(i, f));
            if (task.checkpoint_seen()) {
                task_cpu = task.measure_cpu_time(keep_pids);
                ws.checkpoint_cpu = task_cpu + task.cpu_before;
                save_wrapper_checkpoint(i, ws.checkpoint_cpu);
            }
            poll_count++;
            task.orphan_cpu += reap_orphan_zombies(keep_pids);
            report_ended_daemons(ws.daemons);
            // After a stall (a slow disk, a host that slept) the polls go
            // on a second apart rather than catching up.
            next_poll += POLL_PERIOD;
            if (next_poll <= now) next_poll = now + POLL_PERIOD;
        }
        bool counting = !task.is_suspended;
        PLATFORM_HANDLE end = watch_end ? task_end_handle(task) : PLATFORM_INVALID_HANDLE;
        WAKE_REASON why = wait_for_end_or_wake(end, noxta_request_event(), next_poll - monotonic_seconds());
        end_reported = why == WAKE_PROCESS_ENDED;
        double woke = monotonic_seconds();
        if (counting) task.run_seconds += woke - now;
        now = woke;
    }
    collect_daemons_killed_with(task, ws.daemons);
    return TASK_ENDED;
}

// The names that are in after and not in before.
std::vector<std::string> names_added(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> added;
    for (const std::string& name : after) {
        bool old = false;
        for (const std::string& b : before) old = old || b == name;
        if (!old) added.push_back(name);
    }
    return added;
}

// A file of the slot is there but another program (a scanner, a backup)
// keeps it from being read past the file retries. Going on would take a
// wrong view of the slot (a first start, or every file as an output), so
// the client is asked to start the wrapper again later.
[[noreturn]] void try_again_later(std::vector<TASK>& daemons, const char* what) {
    log_line("wrapper: can't read %s now; asking to be started again in %d seconds\n", what, HELD_FILE_DELAY);
    end_job_processes(daemons);
    char reason[256];
    snprintf(reason, sizeof(reason), "Waiting to read %s", what);
    int retval = noxta_exit_temporarily(HELD_FILE_DELAY, reason);
    log_line("Can't write noxta_temporary_exit (%d) - exiting\n", retval);
    end_job(daemons, END_AT_ONCE, retval);
}

// The first start of a job with an output archive: the initial list, then
// the checkpoint that marks the start as made. A start killed between the
// two finds the list and keeps it; one killed before it lists anew.
void record_first_start(WRAPPER_STATE& ws, const std::vector<std::string>& not_initial) {
    if (!path_exists(INITIAL_FILE_LIST)) {
        if (record_initial_files(not_initial, {WRAPPER_CHECKPOINT_FILE})) end_job(ws.daemons, END_AT_ONCE, 1);
    }
    save_wrapper_checkpoint(0, 0.0);
}

}  // namespace

void parse_command_line(int argc, char** argv, int& nthreads) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--nthreads") != 0) continue;
        if (i + 1 >= argc) {
            log_line("wrapper: --nthreads has no value; using %d\n", nthreads);
            break;
        }
        nthreads = atoi(argv[++i]);
    }
}

int start_daemons(std::vector<TASK>& daemons, int argc, char** argv, const JOB_MACROS& macros) {
    for (TASK& daemon : daemons) {
        int retval = daemon.launch(argc, argv, macros);
        if (retval) return retval;
    }
    return 0;
}

void stop_daemons(std::vector<TASK>& daemons) {
    std::vector<uint32_t> pids;
    for (const TASK& daemon : daemons) {
        // The id of a daemon that ended and was collected may name another
        // process by now.
        if (daemon.process_id && !daemon.has_ended) pids.push_back((uint32_t)daemon.process_id);
    }
    terminate_pids(pids);
    // Their ids are not theirs any more: a later end of the job (after the
    // packing, say) must not kill them again.
    for (TASK& daemon : daemons) {
        daemon.process.reset();
        daemon.process_id = 0;
    }
}

CLIENT_ACTION client_action(const RUNTIME_STATUS& status, bool task_is_suspended) {
    if (status.client_lost || status.quit_received || status.abort_received) return CLIENT_END_JOB;
    if (status.suspended_by_client) return task_is_suspended ? CLIENT_NOTHING : CLIENT_SUSPEND;
    return task_is_suspended ? CLIENT_RESUME : CLIENT_NOTHING;
}

bool handle_client_status(TASK& task) {
    RUNTIME_STATUS status;
    noxta_read_status(status);
    switch (client_action(status, task.is_suspended)) {
        case CLIENT_END_JOB: return true;
        case CLIENT_SUSPEND: task.suspend_process(); break;
        case CLIENT_RESUME: task.resume_process(); break;
        case CLIENT_NOTHING: break;
    }
    return false;
}

void end_job_processes(std::vector<TASK>& daemons) {
    stop_daemons(daemons);
    // What the daemons and tasks left: their children, orphans kept in the
    // wrapper's tree. Windows' job objects would end them with the wrapper
    // too, but only once it has gone. The wrapper ends only after them, so
    // whoever waits for it finds none of them running.
    end_descendants(JOB_END_WAIT_SECONDS);
    forget_task_processes();
}

void end_job(std::vector<TASK>& daemons, JOB_END how, int status) {
    end_job_processes(daemons);
    if (how == END_BY_FINISH) noxta_finish(status);
    // At once, without the finish report, but through the runtime's exit
    // path: it releases and deletes the slot's lock file.
    noxta_end_process(status);
}

void wrapper_main(int argc, char** argv) {
    WRAPPER_STATE ws;
    ws.argc = argc;
    ws.argv = argv;
    // The log goes out line by line, in order with what the tasks write to
    // the same file (the C runtime of Windows buffers a redirected stderr).
    setvbuf(stderr, nullptr, _IONBF, 0);

    set_own_priority_normal();
    become_child_subreaper();
    parse_command_line(argc, argv, ws.macros.nthreads);

    // The runtime starts first: it takes the slot's lock file (waiting for a
    // wrapper that still runs here) and reads init_data.xml. Nothing of the
    // slot is changed before the lock is held, and the checkpoint is read
    // only then. The names its start makes count as outputs, as if the
    // initial files had been listed before it started.
    std::vector<std::string> before_runtime, after_runtime;
    list_slot_directory(before_runtime);
    RUNTIME_OPTIONS options;
    memset(&options, 0, sizeof(options));
    options.is_main_program = 1;
    options.watch_heartbeat = 1;
    options.handle_control_messages = 1;
    // The runtime ends the process itself when a quit or abort is pending as
    // a checkpoint write leaves its critical section: no process of the job
    // may outlive that end either.
    options.kill_descendants_at_exit = 1;
    noxta_runtime_init(options);
    // A terminal's or a service manager's stop signals arrive as requests,
    // acted on at once like the client's.
    noxta_record_signal_requests();
    list_slot_directory(after_runtime);
    // The lock file is ours now: whatever a killed wrapper left in this slot
    // can go.
    end_processes_of_earlier_run();
    // A crash of the wrapper ends what it started too.
    diagnostics_set_crash_cleanup(end_task_processes_at_crash);
    log_line("wrapper: starting\n");
    noxta_copy_init_data(ws.init_data);
    // The project directory is known before the job file is read, so that
    // $PROJECT_DIR in it names the real directory.
    ws.macros.project_dir = ws.init_data.project_dir;

    int retval = read_job_file(ws.job, ws.macros);
    if (retval == JOB_FILE_BAD_PATTERN) end_job(ws.daemons, END_AT_ONCE, 1);
    if (retval) {
        log_line("can't parse job file: %d\n", retval);
        end_job(ws.daemons, END_BY_FINISH, retval);
    }
    ws.tasks = tasks_of(ws.job.tasks);
    ws.daemons = tasks_of(ws.job.daemons);

    retval = unpack_inputs(ws.job.unzip_inputs, ws.macros.nthreads);
    if (retval == ERR_FOPEN_FAILED) try_again_later(ws.daemons, "an input archive");
    if (retval) end_job(ws.daemons, END_AT_ONCE, 1);

    retval = load_wrapper_checkpoint(ws.ntasks_completed, ws.checkpoint_cpu);
    // Only a checkpoint that is not there makes a first start: one that is
    // held would start the job over and count its outputs as initial files.
    if (retval && is_regular_file(WRAPPER_CHECKPOINT_FILE)) try_again_later(ws.daemons, WRAPPER_CHECKPOINT_FILE);
    if (retval && !ws.job.zip_output.zipfilename.empty()) {
        record_first_start(ws, names_added(before_runtime, after_runtime));
    }

    int ntasks = (int)ws.tasks.size();
    if (ws.ntasks_completed > ntasks) {
        log_line("Checkpoint file: ntasks_completed too large: %d > %d\n", ws.ntasks_completed, ntasks);
        end_job(ws.daemons, END_BY_FINISH, 1);
    }
    ws.progress.set_weights(ws.tasks);

    retval = start_daemons(ws.daemons, argc, argv, ws.macros);
    if (retval == ERR_NOT_FOUND) end_job(ws.daemons, END_AT_ONCE, 1);
    if (retval) {
        log_line("start_daemons(): %d\n", retval);
        end_job(ws.daemons, END_BY_FINISH, retval);
    }

    for (int i = 0; i < ntasks; i++) {
        // Finished in an earlier run (a negative count skips nothing).
        if (i < ws.ntasks_completed) continue;
        TASK& task = ws.tasks[i];
        task.cpu_before = ws.checkpoint_cpu;
        retval = task.launch(argc, argv, ws.macros);
        if (retval == ERR_NOT_FOUND) end_job(ws.daemons, END_AT_ONCE, 1);
        if (retval) end_job(ws.daemons, END_BY_FINISH, retval);
        int status = 0;
        if (run_task(ws, task, i, status) == CLIENT_ENDS_JOB) end_job(ws.daemons, END_AT_ONCE, 0);
        if (status) {
            log_line("app exit status: 0x%x (task %s%s)\n", (unsigned)status, task.desc.application.c_str(),
                     signal_text(task.exit_signal).c_str());
            end_job(ws.daemons, END_BY_FINISH, EXIT_CHILD_FAILED);
        }
        double cpu = task.cpu_at_exit + task.cpu_before;
        noxta_report_status(cpu, cpu, ws.progress.fraction_before(i + 1));
        ws.checkpoint_cpu = cpu;
        save_wrapper_checkpoint(i + 1, cpu);
    }

    // Packing comes after every process of the job has ended.
    end_job_processes(ws.daemons);
    retval = pack_outputs(ws.job.zip_output, ws.macros.nthreads);
    if (retval == ERR_FOPEN_FAILED) try_again_later(ws.daemons, INITIAL_FILE_LIST);
    if (retval) end_job(ws.daemons, END_AT_ONCE, 1);
    end_job(ws.daemons, END_BY_FINISH, 0);
}
