/*
 * Recognises a log line by trying the wrapper's own formats on it. parse_wrapper_log_line strips
 * the line end and looks for the time and PID prefix; whether there is one selects the table of
 * forms. kind_of then takes the first form that matches the message and whose fields take_fields
 * accepts, and anything else ends as LOG_OTHER. A new kind of line needs a table entry, a case in
 * take_fields if it has fields, and a name.
 */
#include "client/wrapper_log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// "HH:MM:SS (PID): ": true with pid and the offset of the message.
bool read_prefix(const std::string& line, uint32_t& pid, size_t& message_at) {
    // Makes the fixed positions up to 9 valid to read; the PID and what closes it are checked
    // further down.
    if (line.size() < 13) return false;
    // The digit places of HH:MM:SS. Only the shape counts, so 99:99:99 passes too.
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    if (line[2] != ':' || line[5] != ':' || line[8] != ' ' || line[9] != '(') return false;
    size_t i = 10;
    // The loop below takes at most 11 digits (positions 10 to 20), so value cannot overflow; a
    // longer run leaves a digit where "): " has to stand and is refused.
    unsigned long long value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i < 21) value = value * 10 + (line[i++] - '0');
    // i is still 10 when there was no digit. The limit keeps the cast below lossless: 4294967295
    // passes and 4294967296 does not.
    if (i == 10 || value > 0xffffffffull || line.compare(i, 3, "): ") != 0) return false;
    pid = (uint32_t)value;
    // In "12:34:56 (789): x" the digits end at i = 13, so the message starts at 16.
    message_at = i + 3;
    return true;
}

bool read_number(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = strtod(text.c_str(), &end);
    // Text left over after the number fails the read, and so does a range error, which strtod
    // reports only through errno.
    return *end == 0 && errno == 0;
}

bool read_int(const std::string& text, int& value) {
    char* end = nullptr;
    errno = 0;
    long n = strtol(text.c_str(), &end, 10);
    // Where long has 32 bits, errno catches a number that is too large; where it has 64, the
    // comparison with the int limits does. value is left alone on failure.
    if (*end != 0 || errno != 0 || n < INT_MIN || n > INT_MAX) return false;
    value = (int)n;
    return true;
}

struct LINE_FORM {
    const char* format;
    WRAPPER_LOG_KIND kind;
};

// The lines the wrapper writes after its prefix, and those it writes bare.
const LINE_FORM PREFIXED_FORMS[] = {
    {WRAPPER_STARTING_LINE, LOG_STARTING},       {FINISH_CALLED_LINE, LOG_FINISH},
    {LOCK_WAIT_LINE, LOG_LOCK_WAIT},             {LOCK_GAVE_UP_LINE, LOG_LOCK_GAVE_UP},
    {NO_HEARTBEAT_LINE, LOG_CLIENT_GONE},        {CLIENT_GONE_LINE, LOG_CLIENT_GONE},
    {ENDING_JOB_LINE, LOG_ENDING_JOB},           {SUSPENDED_TASK_LINE, LOG_SUSPENDED},
    {RESUMED_TASK_LINE, LOG_RESUMED},            {TASK_RUNNING_LINE, LOG_TASK_RUNNING},
    {TASK_ENDED_LINE, LOG_TASK_ENDED},           {STANDARD_FILE_LINE, LOG_STANDARD_FILE},
    {ARCHIVE_SKIPPED_LINE, LOG_ARCHIVE_SKIPPED}, {DAEMON_ENDED_LINE, LOG_DAEMON_ENDED},
    {JOB_FILE_UNREADABLE_LINE, LOG_JOB_FILE_PROBLEM}, {JOB_FILE_UNPARSED_LINE, LOG_JOB_FILE_PROBLEM},
    {JOB_FILE_TOO_LONG_LINE, LOG_JOB_FILE_PROBLEM}, {JOB_FILE_BAD_PATTERN_LINE, LOG_JOB_FILE_PROBLEM},
};
// Tried only on lines without a prefix, so one of these texts behind a prefix is not recognised.
const LINE_FORM BARE_FORMS[] = {
    {NO_STDIN_LINE, LOG_NO_STDIN},
    {PATTERN_FAILED_LINE, LOG_JOB_FILE_PROBLEM},
    {PROGRAM_MISSING_LINE, LOG_JOB_FILE_PROBLEM},
    {PROGRAM_NAME_TOO_LONG_LINE, LOG_JOB_FILE_PROBLEM},
    {PROGRAM_PATH_TOO_LONG_LINE, LOG_JOB_FILE_PROBLEM},
};

// The fields of a line of kind into out; false when they make no such line
// (a request the wrapper does not make, a task without a name).
bool take_fields(WRAPPER_LOG_KIND kind, const std::vector<std::string>& f, WRAPPER_LOG_LINE& out) {
    // Each index relies on the matched format yielding that many fields: LOG_TASK_ENDED reads
    // five, f[0] to f[4]. A form given one of these kinds must keep the same fields in the same
    // order.
    switch (kind) {
        case LOG_ENDING_JOB:
            out.request = end_request_of_name(f[0]);
            out.source = f[1];
            return out.request != REQUEST_NONE && !out.source.empty();
        case LOG_SUSPENDED:
        case LOG_RESUMED:
            out.task = f[0];
            out.source = f[1];
            return !out.task.empty() && !out.source.empty();
        case LOG_TASK_ENDED:
            out.task = f[0];
            // May be empty, so it takes no part in the test below.
            out.exit_more = f[2];
            return !out.task.empty() && read_int(f[1], out.exit_status) && read_number(f[3], out.wall_seconds) &&
                   read_number(f[4], out.cpu_seconds);
        case LOG_TASK_RUNNING:
        case LOG_STANDARD_FILE:
        case LOG_ARCHIVE_SKIPPED:
        case LOG_DAEMON_ENDED:
            out.task = f[0];
            return !out.task.empty();
        // These kinds carry no fields to check; the match alone decides.
        default: return true;
    }
}

template <size_t N>
WRAPPER_LOG_KIND kind_of(const LINE_FORM (&forms)[N], const std::string& message, WRAPPER_LOG_LINE& out) {
    std::vector<std::string> fields;
    for (const LINE_FORM& form : forms) {
        if (!match_log_line(form.format, message, fields)) continue;
        if (take_fields(form.kind, fields, out)) return form.kind;
        // A refused form may already have written some fields, which must not leak into the next
        // form's result or into LOG_OTHER.
        out = WRAPPER_LOG_LINE();
    }
    return LOG_OTHER;
}

}  // namespace

const char* wrapper_log_kind_name(WRAPPER_LOG_KIND kind) {
    switch (kind) {
        case LOG_OTHER: return "other";
        case LOG_STARTING: return "starting";
        case LOG_LOCK_WAIT: return "lock_wait";
        case LOG_LOCK_GAVE_UP: return "lock_gave_up";
        case LOG_SUSPENDED: return "suspended";
        case LOG_RESUMED: return "resumed";
        case LOG_ENDING_JOB: return "ending_job";
        case LOG_TASK_RUNNING: return "task_running";
        case LOG_TASK_ENDED: return "task_ended";
        case LOG_ARCHIVE_SKIPPED: return "archive_skipped";
        case LOG_DAEMON_ENDED: return "daemon_ended";
        case LOG_STANDARD_FILE: return "standard_file";
        case LOG_NO_STDIN: return "no_stdin";
        case LOG_CLIENT_GONE: return "client_gone";
        case LOG_FINISH: return "finish";
        case LOG_JOB_FILE_PROBLEM: return "job_file_problem";
    }
    // Reached only by a value outside the enum; a switch without a default lets compilers warn
    // about a kind left out.
    return "other";
}

void parse_wrapper_log_line(const std::string& line, WRAPPER_LOG_LINE& out) {
    out = WRAPPER_LOG_LINE();
    // Stays 0 when read_prefix fails, which makes the message the whole text.
    size_t at = 0;
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    uint32_t pid = 0;
    bool prefixed = read_prefix(text, pid, at);
    std::string message = text.substr(at);
    // kind_of may reset all of out, so prefixed, pid and message have to be stored after it, not
    // before.
    out.kind = prefixed ? kind_of(PREFIXED_FORMS, message, out) : kind_of(BARE_FORMS, message, out);
    out.prefixed = prefixed;
    out.pid = pid;
    out.message = message;
}
