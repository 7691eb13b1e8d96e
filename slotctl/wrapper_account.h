// What the wrapper did, as its log tells it, beside what slotctl asked of
// it: the state slotctl shows comes from here, and so do the summary's
// task accounts, warnings and cause of the end. A wrapper too old to write
// the confirming lines leaves the state to what slotctl sent, marked
// unconfirmed. Pure data; the run loop feeds it lines and clock times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "slotctl/run_view.h"
#include "client/wrapper_end.h"
#include "client/wrapper_log.h"

// How long a request may wait for the wrapper's word before the state says
// what was sent, unconfirmed (the wrapper acts within about a tenth of a
// second; at idle priority on a busy host it may take longer).
const double CONFIRM_GRACE_SECONDS = 3.0;

// One task's end as the wrapper told it.
struct TASK_ACCOUNT {
    int start = 1;            // the start of the wrapper it ran in
    std::string task;         // its application, as job.xml names it
    int exit_status = 0;
    std::string exit_more;    // "" or ", killed by signal 9, SIGKILL", ", stopped at its time limit"
    double wall_seconds = 0;
    double cpu_seconds = 0;
};

// A thing the wrapper passed over and the job went on: in its own words.
struct WRAPPER_WARNING {
    std::string text;
    int count = 1;            // how often it came (over all starts)
};

// A task's end as slotctl tells it: "exit status 0; wall 1.0 s, CPU 0.50 s"
// (with what more the wrapper said after the status).
std::string task_end_text(const TASK_ACCOUNT& task);

enum SUSPENSION_ASK { ASKED_NOTHING, ASKED_SUSPEND, ASKED_RESUME };

struct WRAPPER_ACCOUNT {
    // Of the whole run.
    std::vector<TASK_ACCOUNT> tasks;
    std::vector<WRAPPER_WARNING> warnings;
    bool confirms = false;    // a confirming line has come: the wrapper writes them
    int launches = 0;         // tasks launched ("wrapper: running ...")

    // Of the current start; begin_start clears them.
    int start = 0;
    uint32_t pid = 0;         // the wrapper's process id: only its prefixed lines count
    bool started = false;     // "wrapper: starting" came
    bool lock_wait = false;   // it waits for the slot's lock
    bool finishing = false;   // "called noxta_finish" came
    bool suspended = false;   // it said it suspended a task and has not said it resumed
    END_REQUEST ended_by = REQUEST_NONE;  // it said it ends the job, and why
    std::string end_source;
    END_REQUEST lost_client = REQUEST_NONE;  // the runtime's older words for a lost client
    std::string lost_cause;
    bool job_file_problem = false;  // a failure that slotctl check explains
    std::string running_task;       // the program launched last and not said to have ended
    bool no_stdin_pending = false;  // "hStdInput is NULL" came, its task's line not yet

    // What slotctl asked in the current start.
    SUSPENSION_ASK asked = ASKED_NOTHING;
    double asked_at = 0;
    bool ask_confirmed = false;
    END_REQUEST end_asked = REQUEST_NONE;  // quit or abort sent

    void begin_start(int start_number, uint32_t wrapper_pid);

    // Takes one line of the wrapper's log. Returns a note for the person
    // ("" for none): what the wrapper did, a warning.
    std::string take(const WRAPPER_LOG_LINE& line);

    // After the wrapper's end: what is still pending becomes a warning.
    void end_start();

    void ask_suspend(double now);
    void ask_resume(double now);
    void ask_end(END_REQUEST request);

    // The state to show at clock time now (has_status: a status report came
    // in this start), and whether it is what slotctl sent, unconfirmed.
    RUN_STATE state(double now, bool has_status, bool& unconfirmed) const;

    // Why the wrapper ended the job: its own word, else what slotctl sent.
    END_CAUSE cause() const;
};
