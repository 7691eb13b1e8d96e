#include "slotctl/wrapper_account.h"

#include <cstdio>

namespace {

const char* const NO_STDIN_WARNING = "a task's standard input file could not be opened (startup_info.hStdInput is NULL)";

void add_warning(std::vector<WRAPPER_WARNING>& warnings, const std::string& text) {
    for (WRAPPER_WARNING& w : warnings) {
        if (w.text == text) {
            w.count++;
            return;
        }
    }
    warnings.push_back({text, 1});
}

// The wrapper's message without its "wrapper: " word.
std::string own_words(const std::string& message) {
    return message.compare(0, 9, "wrapper: ") == 0 ? message.substr(9) : message;
}

std::string task_end_text(const TASK_ACCOUNT& t) {
    char line[512];
    snprintf(line, sizeof(line), "exit status %d%s; wall %.1f s, CPU %.2f s", t.exit_status, t.exit_more.c_str(),
             t.wall_seconds, t.cpu_seconds);
    return line;
}

}  // namespace

void WRAPPER_ACCOUNT::begin_start(int start_number, uint32_t wrapper_pid) {
    end_start();
    std::vector<TASK_ACCOUNT> kept_tasks;
    kept_tasks.swap(tasks);
    std::vector<WRAPPER_WARNING> kept_warnings;
    kept_warnings.swap(warnings);
    bool kept_confirms = confirms;
    int kept_launches = launches;
    *this = WRAPPER_ACCOUNT();
    tasks.swap(kept_tasks);
    warnings.swap(kept_warnings);
    confirms = kept_confirms;
    launches = kept_launches;
    start = start_number;
    pid = wrapper_pid;
}

void WRAPPER_ACCOUNT::end_start() {
    if (no_stdin_pending) add_warning(warnings, NO_STDIN_WARNING);
    no_stdin_pending = false;
}

std::string WRAPPER_ACCOUNT::take(const WRAPPER_LOG_LINE& line) {
    // Prefixed lines of another process (a task that writes such lines, an
    // earlier start) are not this wrapper's word.
    if (line.prefixed && line.pid != pid) return "";
    if (line.kind != LOG_STANDARD_FILE && line.kind != LOG_OTHER && no_stdin_pending) end_start();
    switch (line.kind) {
        case LOG_STARTING:
            started = true;
            lock_wait = false;
            return "";
        case LOG_LOCK_WAIT:
            lock_wait = true;
            return "";
        case LOG_LOCK_GAVE_UP:
            lock_wait = false;
            return "";
        case LOG_FINISH:
            finishing = true;
            return "";
        case LOG_SUSPENDED:
        case LOG_RESUMED: {
            confirms = true;
            suspended = line.kind == LOG_SUSPENDED;
            if ((asked == ASKED_SUSPEND && suspended) || (asked == ASKED_RESUME && !suspended)) ask_confirmed = true;
            return std::string("slotctl: the wrapper ") + (suspended ? "suspended" : "resumed") + " task " +
                   line.task + " (" + line.source + ")";
        }
        case LOG_ENDING_JOB:
            confirms = true;
            ended_by = line.request;
            end_source = line.source;
            return "slotctl: the wrapper ends the job: " + std::string(end_request_name(line.request)) + " (" +
                   line.source + ")";
        case LOG_CLIENT_GONE:
            lost_client = REQUEST_CLIENT_LOST;
            lost_cause = line.message.find("heartbeat") != std::string::npos ? "no heartbeat for 30 s"
                                                                              : "client process gone";
            return "";
        case LOG_TASK_RUNNING:
            launches++;
            running_task = line.task;
            return "";
        case LOG_TASK_ENDED: {
            confirms = true;
            running_task.clear();
            TASK_ACCOUNT t;
            t.start = start;
            t.task = line.task;
            t.exit_status = line.exit_status;
            t.exit_more = line.exit_more;
            t.wall_seconds = line.wall_seconds;
            t.cpu_seconds = line.cpu_seconds;
            tasks.push_back(t);
            return "slotctl: task " + t.task + " ended: " + task_end_text(t);
        }
        case LOG_ARCHIVE_SKIPPED:
            confirms = true;
            add_warning(warnings, own_words(line.message));
            return "slotctl: warning: " + own_words(line.message);
        case LOG_DAEMON_ENDED:
        case LOG_STANDARD_FILE:
            no_stdin_pending = false;
            add_warning(warnings, own_words(line.message));
            return "slotctl: warning: " + own_words(line.message);
        case LOG_NO_STDIN:
            no_stdin_pending = true;
            return "";
        case LOG_JOB_FILE_PROBLEM:
            job_file_problem = true;
            return "";
        case LOG_OTHER:
            return "";
    }
    return "";
}

void WRAPPER_ACCOUNT::ask_suspend(double now) {
    asked = ASKED_SUSPEND;
    asked_at = now;
    ask_confirmed = false;
}

void WRAPPER_ACCOUNT::ask_resume(double now) {
    asked = ASKED_RESUME;
    asked_at = now;
    ask_confirmed = false;
}

void WRAPPER_ACCOUNT::ask_end(END_REQUEST request) { end_asked = request; }

RUN_STATE WRAPPER_ACCOUNT::state(double now, bool has_status, bool& unconfirmed) const {
    unconfirmed = false;
    if (finishing) return RUN_FINISHING;
    if (ended_by != REQUEST_NONE) return ended_by == REQUEST_ABORT ? RUN_ABORTING : RUN_QUITTING;
    if (end_asked != REQUEST_NONE) return end_asked == REQUEST_ABORT ? RUN_ABORTING : RUN_QUITTING;
    if (lock_wait) return RUN_LOCK_WAIT;
    if (!started && !has_status) return RUN_STARTING;
    if (asked == ASKED_NOTHING || ask_confirmed) return suspended ? RUN_SUSPENDED : RUN_RUNNING;
    // Sent and not yet confirmed: a wrapper that writes the confirming lines
    // will say when it acts; of one that does not, what was sent is shown.
    if (confirms || now - asked_at < CONFIRM_GRACE_SECONDS) {
        return asked == ASKED_SUSPEND ? RUN_SUSPENDING : RUN_RESUMING;
    }
    unconfirmed = true;
    return asked == ASKED_SUSPEND ? RUN_SUSPENDED : RUN_RUNNING;
}

END_CAUSE WRAPPER_ACCOUNT::cause() const {
    END_CAUSE c;
    if (ended_by != REQUEST_NONE) {
        c.request = ended_by;
        c.source = end_source;
        c.confirmed = true;
    } else if (lost_client != REQUEST_NONE) {
        c.request = REQUEST_CLIENT_LOST;
        c.source = lost_cause;
        c.confirmed = true;
    } else if (end_asked != REQUEST_NONE) {
        c.request = end_asked;
        c.source = "slotctl";
    }
    return c;
}
