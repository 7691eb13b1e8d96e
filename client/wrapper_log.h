// The lines of the wrapper's log (stderr.txt, and slotctl.log before the
// wrapper opens it) that tell a client what the wrapper did: what it
// suspended and resumed, why it ended the job, how each task ended, and
// what it passed over. Each is read by the format the wrapper writes it
// with (link/wrapper_log_lines.h). Pure: one line in, its meaning out.
#pragma once

#include <cstdint>
#include <string>

#include "link/wrapper_log_lines.h"

// Each kind with the format (or formats) of its lines.
enum WRAPPER_LOG_KIND {
    LOG_OTHER,             // nothing slotctl acts on
    LOG_STARTING,          // WRAPPER_STARTING_LINE
    LOG_LOCK_WAIT,         // LOCK_WAIT_LINE
    LOG_LOCK_GAVE_UP,      // LOCK_GAVE_UP_LINE
    LOG_SUSPENDED,         // SUSPENDED_TASK_LINE
    LOG_RESUMED,           // RESUMED_TASK_LINE
    LOG_ENDING_JOB,        // ENDING_JOB_LINE
    LOG_TASK_RUNNING,      // TASK_RUNNING_LINE
    LOG_TASK_ENDED,        // TASK_ENDED_LINE
    LOG_ARCHIVE_SKIPPED,   // ARCHIVE_SKIPPED_LINE
    LOG_DAEMON_ENDED,      // DAEMON_ENDED_LINE
    LOG_STANDARD_FILE,     // STANDARD_FILE_LINE
    LOG_NO_STDIN,          // NO_STDIN_LINE (no prefix)
    LOG_CLIENT_GONE,       // the runtime's NO_HEARTBEAT_LINE or CLIENT_GONE_LINE
    LOG_FINISH,            // FINISH_CALLED_LINE
    LOG_JOB_FILE_PROBLEM,  // a failure that slotctl check explains: the JOB_FILE_* lines (prefixed), and
                           // PATTERN_FAILED_LINE and the PROGRAM_* lines (no prefix)
};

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
