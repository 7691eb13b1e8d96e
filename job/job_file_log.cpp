// What the wrapper's log says about the problems of its job file.
#include "job/job_file.h"

#include <cstdio>

#include "common/error_codes.h"
#include "common/log.h"
#include "regex/regex.h"

namespace {

bool in_archive_element(const JOB_FILE_PROBLEM& p) {
    return p.context == "unzip_input" || p.context == "zip_output";
}

}  // namespace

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
                if (in_archive_element(p)) logged("unexpected tag in job.xml: " + element);
                logged("job.xml line " + std::to_string(p.line) + ": <" + element + "> ends with " +
                       (p.detail == "text" ? "the text " + text : "<" + text + ">") + " instead of </" + element +
                       ">; its value is lost");
                break;
            case JOB_VALUE_TOO_LONG:
                if (in_archive_element(p)) {
                    logged("unexpected tag in job.xml: " + element);
                } else if (p.status) {
                    logged("job.xml: " + element + " of task " + p.detail + " is longer than " +
                           std::to_string(JOB_VALUE_MAX) + " characters (after macro expansion)");
                }
                break;
            case JOB_BAD_PATTERN: {
                lines.push_back({false, "REGEXP ERROR: " + p.detail});
                lines.push_back({false, "re_comp_w() failed: " + std::to_string(p.code)});
                char why[256];
                re_error_text(p.code, nullptr, why, sizeof(why));
                logged("job.xml: the filename pattern " + text + " of zip_output does not compile: " + why);
                break;
            }
            case JOB_NOT_A_JOB_FILE:
            case JOB_FILE_CUT:
            case JOB_ITEM_TOO_LONG:
            case JOB_BAD_VALUE:
                break;
        }
        if (p.status) break;
    }
    return lines;
}

void log_job_file_problems(const JOB_FILE_PROBLEMS& problems) {
    for (const JOB_LOG_LINE& line : job_file_log_lines(problems)) {
        if (line.prefixed) {
            log_line("%s\n", line.text.c_str());
        } else {
            fprintf(stderr, "%s\n", line.text.c_str());
        }
    }
}
