// The driver's task loop and its once-a-second poll, the daemons, and the
// one way the job ends. Its start is in job_start.cpp, the client's
// requests in client_requests.cpp.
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
#include "link/exit_status.h"
#include "link/slot_files.h"
#include "link/wrapper_log_lines.h"
#include "runtime/finish.h"
#include "runtime/status.h"
#include "wrapper/archive.h"
#include "wrapper/checkpoint.h"
#include "wrapper/driver_private.h"
#include "wrapper/earlier_run.h"
#include "wrapper/task_launch.h"

namespace {

// How long the end of the job waits for killed processes to be gone.
const double JOB_END_WAIT_SECONDS = 5.0;

// Seconds after which the client is asked to start the wrapper again when
// another program holds a file of the slot.
const int HELD_FILE_DELAY = 60;

}  // namespace

JOB_OUTCOME job_goes_on() { return JOB_OUTCOME(); }
JOB_OUTCOME job_ends(JOB_END how, int status) {
    JOB_OUTCOME outcome;
    outcome.how = how;
    outcome.status = status;
    return outcome;
}

// A file of the slot is there but another program (a scanner, a backup)
// keeps it from being read past the file retries. Going on would take a
// wrong view of the slot (a first start, or every file as an output), so
// the client is asked to start the wrapper again later.
JOB_OUTCOME try_again_later(const char* what) {
    log_line("wrapper: can't read %s now; asking to be started again in %d seconds\n", what, HELD_FILE_DELAY);
    JOB_OUTCOME outcome = job_ends(END_LATER, 0);
    outcome.held = what;
    return outcome;
}

// Writes the wrapper's checkpoint; a quit or abort taken meanwhile ends the
// job once it is written.
JOB_OUTCOME save_checkpoint(int ntasks_completed, double cpu) {
    save_wrapper_checkpoint(ntasks_completed, cpu);
    return requested_end();
}

namespace {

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
void report_ended_daemons(std::vector<TASK>& daemons, CHILD_ENDS_SEEN& ends) {
    if (daemons.empty() || !ends.any_new()) return;
    for (TASK& daemon : daemons) {
        CHILD_EXIT exit;
        if (daemon.has_ended || !daemon.process_id || !task_process_ended(daemon, exit)) continue;
        daemon.has_ended = true;
        daemon.exit_signal = exit.signal;
        log_line(DAEMON_ENDED_LINE, daemon.desc.application.c_str(), (unsigned)exit.status,
                 signal_text(exit.signal).c_str());
    }
}

// A task stopped at its time limit was ended with every process of the
// wrapper's tree, the daemons among them (as the job file's rules say): they
// did not end on their own, and their ids are not theirs to kill again.
void collect_daemons_killed_with(const TASK& task, std::vector<TASK>& daemons) {
    if (!task.stopped_at_limit) return;
    for (TASK& daemon : daemons) {
        if (daemon.has_ended || !daemon.process_id) continue;
        CHILD_EXIT exit;
        wait_briefly_for_end(daemon, exit);
        daemon.has_ended = true;
    }
}

// The once-a-second part of a poll of task i: its fraction, its CPU time
// (the task's own process at every poll, its whole tree every tenth), the
// report, and the wrapper's checkpoint when the task has checkpointed.
void poll_task(WRAPPER_STATE& ws, TASK& task, int i, int poll_count, const std::vector<uint32_t>& keep_pids) {
    bool tenth = poll_count % 10 == 0;
    double f = task.fraction_done_from_file(tenth);
    double task_cpu = tenth ? task.measure_cpu_time(keep_pids) : task.measure_own_cpu_time();
    noxta_report_status(task_cpu + task.cpu_before, ws.checkpoint_cpu, ws.progress.fraction_during(i, f));
    if (task.checkpoint_seen()) {
        task_cpu = task.measure_cpu_time(keep_pids);
        ws.checkpoint_cpu = task_cpu + task.cpu_before;
        // A quit or abort taken during the write is acted on at the next wake.
        save_wrapper_checkpoint(i, ws.checkpoint_cpu);
    }
    task.orphan_cpu += reap_orphan_zombies(keep_pids);
    report_ended_daemons(ws.daemons, ws.daemon_ends);
}

// Polls task i until it ends (status set) or a request ends the job. The
// driver waits on the task's end and on the runtime's request event, each
// wait at most until the next poll: a request is acted on at every wake,
// the rest of the poll comes once a second. The task's run seconds are the
// measured time of its waits and polls while it is not suspended.
JOB_OUTCOME run_task(WRAPPER_STATE& ws, TASK& task, int i, int& status) {
    const std::vector<uint32_t> keep_pids = running_task_pids(ws.daemons, task);
    int poll_count = 0;
    double now = monotonic_seconds();
    double next_poll = now;  // the first poll comes at once
    // A wait that reports the task's end when its end cannot be collected
    // would return at once for ever: its end is then no longer waited on.
    bool watch_end = true, end_reported = false;
    WAKE_WAITER waiter;
    while (!task.check_exit(status, keep_pids)) {
        if (end_reported) watch_end = false;
        JOB_OUTCOME outcome = handle_client_status(task);
        if (!outcome.goes_on()) return outcome;
        if (now >= next_poll) {
            poll_task(ws, task, i, poll_count++, keep_pids);
            // After a stall (a slow disk, a host that slept) the polls go
            // on a second apart rather than catching up.
            next_poll += POLL_PERIOD;
            if (next_poll <= now) next_poll = now + POLL_PERIOD;
        }
        bool counting = !task.is_suspended;
        PLATFORM_HANDLE end = watch_end ? task_end_handle(task) : PLATFORM_INVALID_HANDLE;
        WAKE_REASON why = waiter.wait(end, noxta_request_event(), next_poll - monotonic_seconds());
        end_reported = why == WAKE_PROCESS_ENDED;
        // The end may be here before its count: the next check asks.
        if (end_reported) task.ends_seen.forget();
        double woke = monotonic_seconds();
        if (counting) task.run_seconds += woke - now;
        now = woke;
    }
    collect_daemons_killed_with(task, ws.daemons);
    return job_goes_on();
}

// The log line of a task's end: its status, wall time and CPU time.
void log_task_end(const TASK& task, int status) {
    std::string more = task.stopped_at_limit ? ", stopped at its time limit" : signal_text(task.exit_signal);
    log_line(TASK_ENDED_LINE, task.desc.application.c_str(), status, more.c_str(), task.ended_at - task.launched_at,
             task.cpu_at_exit);
}

// Launches task i, polls it to its end and records that end.
JOB_OUTCOME run_one_task(WRAPPER_STATE& ws, int i) {
    TASK& task = ws.tasks[i];
    task.cpu_before = ws.checkpoint_cpu;
    JOB_OUTCOME outcome = launch_outcome(task.launch(ws.args.argc, ws.args.argv, ws.macros));
    if (!outcome.goes_on()) return outcome;
    int status = 0;
    outcome = run_task(ws, task, i, status);
    if (!outcome.goes_on()) return outcome;
    log_task_end(task, status);
    if (status) {
        log_line("app exit status: 0x%x (task %s%s)\n", (unsigned)status, task.desc.application.c_str(),
                 signal_text(task.exit_signal).c_str());
        return job_ends(END_BY_FINISH, EXIT_STATUS_TASK_FAILED);
    }
    double cpu = task.cpu_at_exit + task.cpu_before;
    noxta_report_status(cpu, cpu, ws.progress.fraction_before(i + 1));
    ws.checkpoint_cpu = cpu;
    return save_checkpoint(i + 1, cpu);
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

int start_daemons(std::vector<TASK>& daemons, const WRAPPER_ARGS& args, const JOB_MACROS& macros) {
    for (TASK& daemon : daemons) {
        int retval = daemon.launch(args.argc, args.argv, macros);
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

JOB_OUTCOME archive_step_outcome(int retval, const char* what) {
    if (retval == ERR_FOPEN_FAILED) return try_again_later(what);
    return retval ? job_ends(END_AT_ONCE, EXIT_STATUS_JOB_ERROR) : job_goes_on();
}

JOB_OUTCOME launch_outcome(int retval) {
    if (retval == ERR_NOT_FOUND) return job_ends(END_AT_ONCE, EXIT_STATUS_JOB_ERROR);
    return retval ? job_ends(END_BY_FINISH, retval) : job_goes_on();
}

void end_job_processes(std::vector<TASK>& daemons) {
    stop_daemons(daemons);
    // What the daemons and tasks left: their children, orphans kept in the
    // wrapper's tree. Windows' job objects would end them with the wrapper
    // too, but only once it has gone. The wrapper ends only after them, so
    // whoever waits for it finds none of them running.
    // The tasks' groups are ended even where the process list cannot be
    // read (a root without /proc).
    kill_task_groups();
    end_descendants(JOB_END_WAIT_SECONDS);
    forget_task_processes();
}

void end_job(std::vector<TASK>& daemons, const JOB_OUTCOME& outcome) {
    end_job_processes(daemons);
    if (outcome.how == END_BY_FINISH) noxta_finish(outcome.status);
    int status = outcome.status;
    if (outcome.how == END_LATER) {
        char reason[256];
        snprintf(reason, sizeof(reason), "Waiting to read %s", outcome.held);
        status = noxta_exit_temporarily(HELD_FILE_DELAY, reason);
        log_line("Can't write %s (%d) - exiting\n", TEMPORARY_EXIT_MARKER_NAME, status);
    }
    // At once, without the finish report, but through the runtime's exit
    // path: it releases and deletes the slot's lock file.
    noxta_end_process(status);
}

JOB_OUTCOME run_job(WRAPPER_STATE& ws) {
    JOB_OUTCOME outcome = start_job(ws);
    for (int i = 0; outcome.goes_on() && i < (int)ws.tasks.size(); i++) {
        // Finished in an earlier run (a negative count skips nothing).
        if (i >= ws.ntasks_completed) outcome = run_one_task(ws, i);
    }
    if (!outcome.goes_on()) return outcome;
    // Packing comes after every process of the job has ended.
    end_job_processes(ws.daemons);
    outcome = archive_step_outcome(pack_outputs(ws.job.zip_output, ws.macros.nthreads), INITIAL_FILE_LIST);
    return outcome.goes_on() ? job_ends(END_BY_FINISH, 0) : outcome;
}

void wrapper_main(int argc, char** argv) {
    WRAPPER_STATE ws;
    ws.args.argc = argc;
    ws.args.argv = argv;
    // The log goes out line by line, in order with what the tasks write to
    // the same file (the C runtime of Windows buffers a redirected stderr).
    setvbuf(stderr, nullptr, _IONBF, 0);
    set_own_priority_normal();
    become_child_subreaper();
    // Before the first child: the polls ask for ends only once one has come.
    count_child_ends();
    parse_command_line(argc, argv, ws.macros.nthreads);
    end_job(ws.daemons, run_job(ws));
}
