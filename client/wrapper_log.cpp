#include "client/wrapper_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool starts_with(const std::string& text, const char* head) { return text.compare(0, strlen(head), head) == 0; }

bool ends_with(const std::string& text, const char* tail) {
    size_t n = strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// "HH:MM:SS (PID): ": true with pid and the offset of the message.
bool read_prefix(const std::string& line, uint32_t& pid, size_t& message_at) {
    if (line.size() < 13) return false;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    if (line[2] != ':' || line[5] != ':' || line[8] != ' ' || line[9] != '(') return false;
    size_t i = 10;
    unsigned long long value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i < 21) value = value * 10 + (line[i++] - '0');
    if (i == 10 || value > 0xffffffffull || line.compare(i, 3, "): ") != 0) return false;
    pid = (uint32_t)value;
    message_at = i + 3;
    return true;
}

// "APP (SOURCE)" at the end of text: the source is the last parenthesis.
bool split_source(const std::string& text, std::string& app, std::string& source) {
    if (!ends_with(text, ")")) return false;
    size_t open = text.rfind(" (");
    if (open == std::string::npos || open == 0) return false;
    app = text.substr(0, open);
    source = text.substr(open + 2, text.size() - open - 3);
    return !source.empty();
}

bool read_number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = strtod(text.c_str(), &end);
    return *end == 0 && errno == 0;
}

// "APP ended: exit status N<more>; wall W s, CPU C s" after "wrapper: task ".
bool read_task_end(const std::string& text, WRAPPER_LOG_LINE& out) {
    size_t wall = text.rfind("; wall ");
    if (wall == std::string::npos || !ends_with(text, " s")) return false;
    size_t cpu = text.find(" s, CPU ", wall);
    if (cpu == std::string::npos) return false;
    std::string w = text.substr(wall + 7, cpu - wall - 7);
    std::string c = text.substr(cpu + 8, text.size() - cpu - 10);
    const char* const ENDED = " ended: exit status ";
    size_t ended = text.rfind(ENDED, wall);
    if (ended == std::string::npos || ended == 0) return false;
    if (!read_number(w, out.wall_seconds) || !read_number(c, out.cpu_seconds)) return false;
    size_t status_at = ended + strlen(ENDED);
    char* end = nullptr;
    errno = 0;
    long status = strtol(text.c_str() + status_at, &end, 10);
    if (end == text.c_str() + status_at || errno != 0) return false;
    out.exit_status = (int)status;
    out.exit_more = text.substr((size_t)(end - text.c_str()), wall - (size_t)(end - text.c_str()));
    out.task = text.substr(0, ended);
    return true;
}

bool read_ending(const std::string& message, WRAPPER_LOG_LINE& out) {
    const char* const TAIL = "): ending the job";
    if (!starts_with(message, "wrapper: ") || !ends_with(message, TAIL)) return false;
    static const struct {
        const char* head;
        END_REQUEST request;
    } requests[] = {{"wrapper: quit (", REQUEST_QUIT},
                    {"wrapper: abort (", REQUEST_ABORT},
                    {"wrapper: client lost (", REQUEST_CLIENT_LOST}};
    for (const auto& r : requests) {
        size_t n = strlen(r.head);
        if (!starts_with(message, r.head) || message.size() < n + strlen(TAIL)) continue;
        out.request = r.request;
        out.source = message.substr(n, message.size() - n - strlen(TAIL));
        return true;
    }
    return false;
}

WRAPPER_LOG_KIND kind_of(const std::string& m, WRAPPER_LOG_LINE& out) {
    std::string rest;
    if (m == "wrapper: starting") return LOG_STARTING;
    if (m == "called noxta_finish") return LOG_FINISH;
    if (starts_with(m, "Can't acquire lockfile (")) {
        if (m.find(") - waiting ") != std::string::npos) return LOG_LOCK_WAIT;
        if (ends_with(m, ") - exiting")) return LOG_LOCK_GAVE_UP;
        return LOG_OTHER;
    }
    if (m == "No heartbeat from client for 30 sec - exiting" || m == "NOXTA client no longer exists - exiting") {
        return LOG_CLIENT_GONE;
    }
    if (read_ending(m, out)) return LOG_ENDING_JOB;
    if (starts_with(m, "wrapper: suspended task ") && split_source(m.substr(24), out.task, out.source)) {
        return LOG_SUSPENDED;
    }
    if (starts_with(m, "wrapper: resumed task ") && split_source(m.substr(22), out.task, out.source)) {
        return LOG_RESUMED;
    }
    if (starts_with(m, "wrapper: task ")) {
        rest = m.substr(14);
        size_t cannot = rest.find(": can't open its ");
        if (cannot != std::string::npos && cannot > 0) {
            out.task = rest.substr(0, cannot);
            return LOG_STANDARD_FILE;
        }
        if (read_task_end(rest, out)) return LOG_TASK_ENDED;
        return LOG_OTHER;
    }
    if (starts_with(m, "wrapper: skipped input archive ") && ends_with(m, ": not in the slot")) {
        out.task = m.substr(31, m.size() - 31 - 17);
        return out.task.empty() ? LOG_OTHER : LOG_ARCHIVE_SKIPPED;
    }
    if (starts_with(m, "wrapper: daemon ")) {
        size_t at = m.find(" ended on its own with exit status ");
        if (at == std::string::npos || at <= 16) return LOG_OTHER;
        out.task = m.substr(16, at - 16);
        return LOG_DAEMON_ENDED;
    }
    if (starts_with(m, "wrapper: running ")) {
        // "PATH (COMMAND LINE)": the path is what comes before the first " (".
        size_t open = m.find(" (", 17);
        if (open == std::string::npos || !ends_with(m, ")")) return LOG_OTHER;
        out.task = m.substr(17, open - 17);
        return LOG_TASK_RUNNING;
    }
    if (starts_with(m, "can't parse job file: ") || starts_with(m, "can't open job file ") ||
        starts_with(m, "job.xml: ")) {
        return LOG_JOB_FILE_PROBLEM;
    }
    return LOG_OTHER;
}

// The wrapper's lines without a prefix that a client acts on.
WRAPPER_LOG_KIND kind_without_prefix(const std::string& m) {
    if (m == "Error: startup_info.hStdInput is NULL") return LOG_NO_STDIN;
    if (starts_with(m, "re_comp_w() failed: ")) return LOG_JOB_FILE_PROBLEM;
    if (starts_with(m, "application ") && (ends_with(m, " missing") || m.find(" missing: ") != std::string::npos)) {
        return LOG_JOB_FILE_PROBLEM;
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
    return "other";
}

const char* end_request_name(END_REQUEST request) {
    switch (request) {
        case REQUEST_QUIT: return "quit";
        case REQUEST_ABORT: return "abort";
        case REQUEST_CLIENT_LOST: return "client lost";
        default: return "";
    }
}

void parse_wrapper_log_line(const std::string& line, WRAPPER_LOG_LINE& out) {
    out = WRAPPER_LOG_LINE();
    size_t at = 0;
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    out.prefixed = read_prefix(text, out.pid, at);
    out.message = text.substr(at);
    out.kind = out.prefixed ? kind_of(out.message, out) : kind_without_prefix(out.message);
    if (out.kind == LOG_OTHER) {
        out.task.clear();
        out.source.clear();
        out.request = REQUEST_NONE;
    }
}
