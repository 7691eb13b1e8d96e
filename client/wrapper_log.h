// The lines of the wrapper's log (stderr.txt, and slotctl.log before the
// wrapper opens it) that tell a client what the wrapper did: what it
// suspended and resumed, why it ended the job, how each task ended, and
// what it passed over. Pure: one line in, its meaning out.
#pragma once

#include <cstdint>
#include <string>

enum WRAPPER_LOG_KIND {
    LOG_OTHER,             // nothing slotctl acts on
    LOG_STARTING,          // "wrapper: starting"
    LOG_LOCK_WAIT,         // "Can't acquire lockfile (N) - waiting Ns"
    LOG_LOCK_GAVE_UP,      // "Can't acquire lockfile (N) - exiting"
    LOG_SUSPENDED,         // "wrapper: suspended task APP (SOURCE)"
    LOG_RESUMED,           // "wrapper: resumed task APP (SOURCE)"
    LOG_ENDING_JOB,        // "wrapper: REQUEST (SOURCE): ending the job"
    LOG_TASK_RUNNING,      // "wrapper: running PATH (COMMAND LINE)"
    LOG_TASK_ENDED,        // "wrapper: task APP ended: exit status N...; wall W s, CPU C s"
    LOG_ARCHIVE_SKIPPED,   // "wrapper: skipped input archive NAME: not in the slot"
    LOG_DAEMON_ENDED,      // "wrapper: daemon APP ended on its own with exit status ..."
    LOG_STANDARD_FILE,     // "wrapper: task APP: can't open its standard input ..." (or output, error)
    LOG_NO_STDIN,          // "Error: startup_info.hStdInput is NULL" (no prefix)
    LOG_CLIENT_GONE,       // the runtime's "No heartbeat from client ..." or "NOXTA client no longer exists ..."
    LOG_FINISH,            // "called noxta_finish"
    LOG_JOB_FILE_PROBLEM,  // a failure that slotctl check explains: the job file, a pattern, a missing program
};

// The request of a LOG_ENDING_JOB line.
enum END_REQUEST { REQUEST_NONE, REQUEST_QUIT, REQUEST_ABORT, REQUEST_CLIENT_LOST };

struct WRAPPER_LOG_LINE {
    WRAPPER_LOG_KIND kind = LOG_OTHER;
    bool prefixed = false;    // began with "HH:MM:SS (PID): "
    uint32_t pid = 0;         // the PID of the prefix
    std::string message;      // the line after the prefix (the whole line without one)
    std::string task;         // the task's application (a path for LOG_TASK_RUNNING), the archive's name
    std::string source;       // "client", "signal SIGTERM", a cause of a lost client
    END_REQUEST request = REQUEST_NONE;
    int exit_status = 0;      // LOG_TASK_ENDED
    std::string exit_more;    // LOG_TASK_ENDED: "" or what follows the status (", killed by signal 9, SIGKILL")
    double wall_seconds = 0;  // LOG_TASK_ENDED
    double cpu_seconds = 0;
};

// Reads one line (without its line end). Never fails: a line it does not
// know is LOG_OTHER. The wrapper's own lines carry the prefix; the few it
// writes without one (a missing program, a pattern that does not compile, a
// NULL standard input) are known without it.
void parse_wrapper_log_line(const std::string& line, WRAPPER_LOG_LINE& out);

// The kind's name for the events file ("suspended", "task_ended", ...).
const char* wrapper_log_kind_name(WRAPPER_LOG_KIND kind);

// The request's words as the wrapper writes them ("quit", "abort", "client lost").
const char* end_request_name(END_REQUEST request);
