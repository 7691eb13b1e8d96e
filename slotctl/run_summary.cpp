#include "slotctl/run_summary.h"

#include <cstdio>

#include "slotctl/run_view.h"
#include "common/error_codes.h"

namespace {

void add_row(std::string& out, const char* label, const std::string& text) {
    char head[32];
    snprintf(head, sizeof(head), "%-12s", label);
    out += head;
    out += text;
    out += '\n';
}

void add_indented(std::string& out, const std::string& text) {
    out += "              ";
    out += text;
    out += '\n';
}

std::string seconds_text(double seconds) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%.1f s", seconds);
    return buf;
}

// Each task's end, in the wrapper's words; a task the wrapper left running.
void add_tasks(std::string& out, const RUN_SUMMARY& s) {
    std::vector<std::string> lines;
    for (const TASK_ACCOUNT& t : s.tasks) {
        std::string start = s.starts > 1 ? "start " + std::to_string(t.start) + ": " : "";
        lines.push_back(start + t.task + ": " + task_end_text(t));
    }
    if (s.accounts_written && !s.running_task.empty() && !s.markers.finish_called) {
        lines.push_back(s.running_task + ": had not ended when the wrapper did");
    }
    if (lines.empty() && s.launches > 0 && !s.accounts_written) {
        lines.push_back("the wrapper wrote no task accounts (an older wrapper does not)");
    }
    for (size_t i = 0; i < lines.size(); i++) {
        if (i == 0) add_row(out, "tasks", lines[i]);
        else add_indented(out, lines[i]);
    }
}

void add_warnings(std::string& out, const std::vector<WRAPPER_WARNING>& warnings) {
    if (warnings.empty()) {
        add_row(out, "warnings", "none");
        return;
    }
    for (size_t i = 0; i < warnings.size(); i++) {
        std::string text = warnings[i].text;
        if (warnings[i].count > 1) text += " (" + std::to_string(warnings[i].count) + " times)";
        if (i == 0) add_row(out, "warnings", text);
        else add_indented(out, text);
    }
}

// How the wrapper ended, the marker files it left and how often it started.
void add_end(std::string& out, const RUN_SUMMARY& s) {
    char line[1024];
    describe_end(s.end, s.markers, s.cause, line, sizeof(line));
    add_row(out, "exit", line);

    std::string markers;
    if (s.markers.finish_called) markers = FINISH_MARKER_NAME;
    if (s.markers.temporary_exit) {
        if (!markers.empty()) markers += ", ";
        markers += TEMPORARY_EXIT_MARKER_NAME;
    }
    add_row(out, "markers", markers.empty() ? "none" : markers);

    char elapsed[32];
    format_duration(s.elapsed, elapsed, sizeof(elapsed));
    snprintf(line, sizeof(line), "%d, elapsed %s", s.starts, elapsed);
    add_row(out, "starts", line);
}

// The last status report, and where it may mislead.
void add_report(std::string& out, const RUN_SUMMARY& s) {
    if (!s.has_report) {
        add_row(out, "reported", "no status message came");
        return;
    }
    char pct[16];
    format_percent(s.last.has_fraction ? s.last.fraction_done : -1, pct, sizeof(pct));
    add_row(out, "reported", std::string(pct) + " done, CPU time " + seconds_text(s.last.current_cpu_time) +
                                 ", at the last checkpoint " + seconds_text(s.last.checkpoint_cpu_time));
    // The report sent at the finish may count less than the ones before.
    if (s.highest_cpu_time > s.last.current_cpu_time + 0.05 ||
        s.highest_checkpoint_cpu_time > s.last.checkpoint_cpu_time + 0.05) {
        add_indented(out, "the highest reported: CPU time " + seconds_text(s.highest_cpu_time) +
                              ", at a checkpoint " + seconds_text(s.highest_checkpoint_cpu_time));
    }
    if (end_is_failure(classify_end(s.end, s.markers)) && s.last.has_fraction &&
        s.last.fraction_done >= 1.0 - 1e-9) {
        add_indented(out, "the finish reports 100% whatever the end; the job did not finish");
    }
    // A report sent while the one before still waits on the channel is
    // lost, and so at times the finish's report of 100%.
    if (s.markers.finish_called && (!s.last.has_fraction || s.last.fraction_done < 1.0 - 1e-9)) {
        add_indented(out, std::string("the finish's report of 100% did not come through; ") + FINISH_MARKER_NAME +
                              " says the job is done");
    }
}

// The output archive: its members, or why there is no list of them.
void add_archive(std::string& out, const RUN_SUMMARY& s) {
    if (s.archive_name.empty()) return;
    if (!s.archive_listed && !s.markers.finish_called && s.archive_missing) {
        add_row(out, "archive", s.archive_name + ": not made (the job did not finish)");
        return;
    }
    if (!s.archive_listed) {
        add_row(out, "archive", s.archive_name + ": " + s.archive_error);
        return;
    }
    char line[1024];
    snprintf(line, sizeof(line), "%s: %zu member%s", s.archive_name.c_str(), s.members.size(),
             s.members.size() == 1 ? "" : "s");
    add_row(out, "archive", line);
    for (size_t i = 0; i < s.members.size() && i < SUMMARY_MEMBERS_SHOWN; i++) {
        snprintf(line, sizeof(line), "%s (%llu bytes)", s.members[i].name.c_str(),
                 (unsigned long long)s.members[i].size);
        add_indented(out, line);
    }
    if (s.members.size() > SUMMARY_MEMBERS_SHOWN) {
        snprintf(line, sizeof(line), "... and %zu more", s.members.size() - SUMMARY_MEMBERS_SHOWN);
        add_indented(out, line);
    }
}

// What the wrapper left behind: the lock file, processes slotctl ended, and
// how to go on after a kill or a crash.
void add_left_behind(std::string& out, const RUN_SUMMARY& s, END_KIND kind) {
    add_row(out, "lock file", s.markers.lockfile_present
                                  ? std::string(LOCKFILE_NAME) + " is still there (the wrapper did not end "
                                                                 "through its exit path; the next start "
                                                                 "takes it over)"
                                  : "released");
    if (!s.left_ended.empty()) {
        std::string pids;
        for (size_t i = 0; i < s.left_ended.size() && i < SUMMARY_MEMBERS_SHOWN; i++) {
            pids += (i ? ", " : "") + std::to_string(s.left_ended[i]);
        }
        if (s.left_ended.size() > SUMMARY_MEMBERS_SHOWN) pids += ", ...";
        char line[1024];
        snprintf(line, sizeof(line),
                 "slotctl ended %zu process%s that the wrapper left running (%s); %s would have run on until the "
                 "slot's next start",
                 s.left_ended.size(), s.left_ended.size() == 1 ? "" : "es", pids.c_str(),
                 s.left_ended.size() == 1 ? "it" : "they");
        add_row(out, "processes", line);
    }
    if (kind == END_KILLED || kind == END_CRASHED) {
        add_row(out, "next", "slotctl run " + (s.slot.empty() ? std::string("SLOT") : s.slot) +
                                 " starts the wrapper again, which goes on from its checkpoint (--restart does so "
                                 "at once)");
    }
}

// After a failure: the last lines of the logs, and slotctl check when the
// job file was to blame.
void add_failure_logs(std::string& out, const RUN_SUMMARY& s, END_KIND kind) {
    if (!s.log_tail.empty()) {
        add_row(out, "slotctl.log", std::string("(the wrapper's output before it opened ") + WRAPPER_STDERR_NAME + ")");
        for (const std::string& l : s.log_tail) add_indented(out, l);
    }
    if (!s.stderr_tail.empty()) {
        char line[64];
        snprintf(line, sizeof(line), "(last %zu lines)", s.stderr_tail.size());
        add_row(out, WRAPPER_STDERR_NAME, line);
        for (const std::string& l : s.stderr_tail) add_indented(out, l);
    } else if (s.log_tail.empty()) {
        add_row(out, WRAPPER_STDERR_NAME, "empty or missing");
    }
    // Only a failure the wrapper put down to the job file: slotctl check
    // has nothing to say of a full disk or a task's own exit code.
    if (kind == END_FAILED && s.job_file_problem) {
        add_row(out, "hint", "slotctl check " + (s.slot.empty() ? std::string("SLOT") : s.slot) +
                                 " reads job.xml as the wrapper does and names each problem with its line");
    }
}

}  // namespace

std::string render_summary(const RUN_SUMMARY& s) {
    std::string out = "--- summary ---\n";
    add_end(out, s);
    add_report(out, s);
    add_tasks(out, s);
    add_warnings(out, s.warnings);
    add_archive(out, s);
    END_KIND kind = classify_end(s.end, s.markers);
    add_left_behind(out, s, kind);
    if (end_is_failure(kind)) add_failure_logs(out, s, kind);
    return out;
}
