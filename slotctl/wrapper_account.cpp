/*
 * Folds two streams, the wrapper's log lines and slotctl's own requests, into one account from
 * which the shown state and the cause of the end are worked out on demand. Each line goes through
 * take, which drops foreign lines, settles a held-back warning and hands the line to a helper by
 * kind; the helper changes the account and returns the note to print. begin_start has to come
 * before a start's lines, since prefixed ones are matched against the process id it stores, and
 * end_start after the last, or a held-back warning is lost.
 */
#include "slotctl/wrapper_account.h"

#include <cstdio>

namespace {

const char* const NO_STDIN_WARNING = "a task's standard input file could not be opened (startup_info.hStdInput is NULL)";

// Equal texts share one entry, so a warning that comes three times is listed once with count 3, at
// the place where it first came.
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
    // 9 is the length of "wrapper: ". A shorter message compares unequal and comes back whole.
    return message.compare(0, 9, "wrapper: ") == 0 ? message.substr(9) : message;
}


// The start's own course: the wrapper starts, waits for the lock, gives up
// on it, finishes.
void take_start_line(WRAPPER_ACCOUNT& a, WRAPPER_LOG_KIND kind) {
    switch (kind) {
        case LOG_STARTING:
            a.started = true;
            // state looks at lock_wait before started, so a wait left set here would hide the
            // running job.
            a.lock_wait = false;
            break;
        case LOG_LOCK_WAIT: a.lock_wait = true; break;
        case LOG_LOCK_GAVE_UP: a.lock_wait = false; break;
        case LOG_FINISH: a.finishing = true; break;
        default: break;
    }
}

// The wrapper suspended or resumed its task.
std::string take_suspension(WRAPPER_ACCOUNT& a, const WRAPPER_LOG_LINE& line) {
    a.confirms = true;
    a.suspended = line.kind == LOG_SUSPENDED;
    // Only a line that matches the latest request confirms it: a resume line that arrives after a
    // suspend was asked changes suspended but leaves the request open.
    if ((a.asked == ASKED_SUSPEND && a.suspended) || (a.asked == ASKED_RESUME && !a.suspended)) a.ask_confirmed = true;
    return std::string("slotctl: the wrapper ") + (a.suspended ? "suspended" : "resumed") + " task " + line.task +
           " (" + line.source + ")";
}

// The wrapper ends the job at a request, or the runtime found the client gone.
std::string take_end_line(WRAPPER_ACCOUNT& a, const WRAPPER_LOG_LINE& line) {
    if (line.kind == LOG_CLIENT_GONE) {
        // Kept apart from ended_by, so that cause can prefer the wrapper's own word; state does
        // not look at it, and confirms stays as it was.
        a.lost_client = REQUEST_CLIENT_LOST;
        a.lost_cause = line.message.find("heartbeat") != std::string::npos ? "no heartbeat for 30 s"
                                                                            : "client process gone";
        return "";
    }
    a.confirms = true;
    a.ended_by = line.request;
    a.end_source = line.source;
    return "slotctl: the wrapper ends the job: " + std::string(end_request_name(line.request)) + " (" + line.source +
           ")";
}

// A task launched, or a task's end with its account.
std::string take_task_line(WRAPPER_ACCOUNT& a, const WRAPPER_LOG_LINE& line) {
    if (line.kind == LOG_TASK_RUNNING) {
        a.launches++;
        a.running_task = line.task;
        return "";
    }
    a.confirms = true;
    a.running_task.clear();
    TASK_ACCOUNT t;
    // Accounts of several starts share one list, so each carries the number of its start.
    t.start = a.start;
    t.task = line.task;
    t.exit_status = line.exit_status;
    t.exit_more = line.exit_more;
    t.wall_seconds = line.wall_seconds;
    t.cpu_seconds = line.cpu_seconds;
    a.tasks.push_back(t);
    return "slotctl: task " + t.task + " ended: " + task_end_text(t);
}

// What the wrapper passed over and went on, and a failure slotctl check explains.
std::string take_warning(WRAPPER_ACCOUNT& a, const WRAPPER_LOG_LINE& line) {
    switch (line.kind) {
        case LOG_ARCHIVE_SKIPPED:
            a.confirms = true;
            add_warning(a.warnings, own_words(line.message));
            return "slotctl: warning: " + own_words(line.message);
        case LOG_DAEMON_ENDED:
        case LOG_STANDARD_FILE:
            // A standard-file line takes the place of the general stdin warning, so the pending
            // one is dropped rather than reported as well.
            a.no_stdin_pending = false;
            add_warning(a.warnings, own_words(line.message));
            return "slotctl: warning: " + own_words(line.message);
        // Held back without a note until a later line shows whether a more exact one follows.
        case LOG_NO_STDIN: a.no_stdin_pending = true; break;
        case LOG_JOB_FILE_PROBLEM: a.job_file_problem = true; break;
        default: break;
    }
    return "";
}

}  // namespace

std::string task_end_text(const TASK_ACCOUNT& t) {
    // An overlong exit_more is cut to fit the buffer, and the times after it are then lost.
    char line[512];
    snprintf(line, sizeof(line), "exit status %d%s; wall %.1f s, CPU %.2f s", t.exit_status, t.exit_more.c_str(),
             t.wall_seconds, t.cpu_seconds);
    return line;
}

void WRAPPER_ACCOUNT::begin_start(int start_number, uint32_t wrapper_pid) {
    // Must precede the swaps, so that a warning still pending from the previous start is among
    // those kept.
    end_start();
    std::vector<TASK_ACCOUNT> kept_tasks;
    // What lasts for the whole run is set aside, the object is reset to its defaults, and the kept
    // values are put back. A new field that should outlive a start has to be carried over here
    // too; any other is cleared by the reset.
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
    // Clearing the flag makes a repeated call add nothing.
    no_stdin_pending = false;
}

std::string WRAPPER_ACCOUNT::take(const WRAPPER_LOG_LINE& line) {
    // Prefixed lines of another process (a task that writes such lines, an
    // earlier start) are not this wrapper's word.
    if (line.prefixed && line.pid != pid) return "";
    // Any recognised line but a standard-file one means the general warning stands, so it is
    // recorded before the line is handled. Two NULL messages in a row thus count the first and
    // leave the second pending. Unrecognised lines leave the wait open.
    if (line.kind != LOG_STANDARD_FILE && line.kind != LOG_OTHER && no_stdin_pending) end_start();
    switch (line.kind) {
        case LOG_STARTING:
        case LOG_LOCK_WAIT:
        case LOG_LOCK_GAVE_UP:
        case LOG_FINISH: take_start_line(*this, line.kind); return "";
        case LOG_SUSPENDED:
        case LOG_RESUMED: return take_suspension(*this, line);
        case LOG_ENDING_JOB:
        case LOG_CLIENT_GONE: return take_end_line(*this, line);
        case LOG_TASK_RUNNING:
        case LOG_TASK_ENDED: return take_task_line(*this, line);
        case LOG_ARCHIVE_SKIPPED:
        case LOG_DAEMON_ENDED:
        case LOG_STANDARD_FILE:
        case LOG_NO_STDIN:
        case LOG_JOB_FILE_PROBLEM: return take_warning(*this, line);
        case LOG_OTHER: return "";
    }
    return "";
}

void WRAPPER_ACCOUNT::ask_suspend(double now) {
    asked = ASKED_SUSPEND;
    asked_at = now;
    // A new request starts unconfirmed, even when the one before it was confirmed.
    ask_confirmed = false;
}

void WRAPPER_ACCOUNT::ask_resume(double now) {
    asked = ASKED_RESUME;
    asked_at = now;
    ask_confirmed = false;
}

// Stays set until the next begin_start; a later request replaces it, so an abort after a quit
// shows as aborting.
void WRAPPER_ACCOUNT::ask_end(END_REQUEST request) { end_asked = request; }

RUN_STATE WRAPPER_ACCOUNT::state(double now, bool has_status, bool& unconfirmed) const {
    unconfirmed = false;
    // The order of these tests is the precedence: finishing outranks an end, the wrapper's word on
    // the end outranks what slotctl sent, and all of them outrank suspension.
    if (finishing) return RUN_FINISHING;
    if (ended_by != REQUEST_NONE) return ended_by == REQUEST_ABORT ? RUN_ABORTING : RUN_QUITTING;
    if (end_asked != REQUEST_NONE) return end_asked == REQUEST_ABORT ? RUN_ABORTING : RUN_QUITTING;
    if (lock_wait) return RUN_LOCK_WAIT;
    // A status report also proves the wrapper is up, when its starting line was not seen.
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
        // Only sent, not acknowledged, so confirmed is not set here. With no request at all the
        // default END_CAUSE is returned.
        c.request = end_asked;
        c.source = "slotctl";
    }
    return c;
}
