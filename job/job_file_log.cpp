// What the wrapper's log says about the problems of its job file.
#include "job/job_file.h"

#include <cstdarg>
#include <cstdio>

#include "common/error_codes.h"
#include "common/log.h"
#include "link/wrapper_log_lines.h"
#include "regex/regex.h"

namespace {

// One of the log's formats filled in, without its line end.
std::string format_line(const char* format, ...) {
    // Holds 1023 characters and a terminator; vsnprintf cuts a longer line instead of writing past
    // the end.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string line = text;
    // log_job_file_problems adds a line end to every line, so one kept from the format would leave
    // a blank line. The empty test comes first because back() on an empty string is undefined.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Inside these two elements, stray text and a too long value are reported as an unexpected tag.
bool in_archive_element(const JOB_FILE_PROBLEM& p) {
    return p.context == "unzip_input" || p.context == "zip_output";
}

}  // namespace

// Walks the problems in list order and stops after the first one with a non-zero status, so later
// problems leave no lines. An empty list gives an empty result.
std::vector<JOB_LOG_LINE> job_file_log_lines(const JOB_FILE_PROBLEMS& problems) {
    std::vector<JOB_LOG_LINE> lines;
    auto logged = [&](const std::string& text) { lines.push_back({true, text}); };
    for (const JOB_FILE_PROBLEM& p : problems.list) {
        const std::string& text = p.text;
        const std::string& element = p.element;
        switch (p.kind) {
            case JOB_STRAY_TEXT:
                if (p.context == "task") {
                    logged("TASK::parse(): unexpected text " + text);
                } else if (in_archive_element(p)) {
                    logged("unexpected tag in job.xml: " + text);
                } else {
                    logged("unexpected text in job.xml: " + text);
                }
                break;
            case JOB_STRAY_TAG:
                // A task ignores the tags it does not know.
                if (p.context != "task") logged("unexpected tag in job.xml: " + text);
                break;
            case JOB_UNCLOSED_ELEMENT:
                // Within an archive element this problem gives two lines: the unexpected tag here,
                // then the general one below.
                if (in_archive_element(p)) logged("unexpected tag in job.xml: " + element);
                logged("job.xml line " + std::to_string(p.line) + ": <" + element + "> ends with " +
                       (p.detail == "text" ? "the text " + text : "<" + text + ">") + " instead of </" + element +
                       ">; its value is lost");
                break;
            case JOB_VALUE_TOO_LONG:
                if (in_archive_element(p)) {
                    logged("unexpected tag in job.xml: " + element);
                } else if (p.status) {
                    // Outside an archive element, a too long value with status 0 leaves no line.
                    logged(format_line(JOB_FILE_TOO_LONG_LINE, element.c_str(), p.detail.c_str(), JOB_VALUE_MAX));
                }
                break;
            case JOB_BAD_PATTERN: {
                // This line and the next are unprefixed, so they go straight to stderr; the
                // explanation after them goes through log_line.
                lines.push_back({false, "REGEXP ERROR: " + p.detail});
                lines.push_back({false, format_line(PATTERN_FAILED_LINE, p.code)});
                char why[256];
                re_error_text(p.code, nullptr, why, sizeof(why));
                logged(format_line(JOB_FILE_BAD_PATTERN_LINE, text.c_str(), why));
                break;
            }
            // These kinds add no line here, but still reach the status test below.
            case JOB_NOT_A_JOB_FILE:
            case JOB_FILE_CUT:
            case JOB_ITEM_TOO_LONG:
            case JOB_BAD_VALUE:
                break;
        }
        // Outside the switch, so this break ends the loop over the problems; those above end only
        // their case.
        if (p.status) break;
    }
    return lines;
}

void log_job_file_problems(const JOB_FILE_PROBLEMS& problems) {
    for (const JOB_LOG_LINE& line : job_file_log_lines(problems)) {
        if (line.prefixed) {
            // The text can quote the job file, so it is passed as an argument: a % in it must not
            // be read as a format.
            log_line("%s\n", line.text.c_str());
        } else {
            fprintf(stderr, "%s\n", line.text.c_str());
        }
    }
}
