// The job file reader over any bytes: it returns 0, ERR_XML_SYNTAX or its
// pattern failure, never ends the process, and every task and pattern it
// keeps is whole. Its one reading serves both audiences, so both see the
// file the same way: the result is the status of the first problem the
// wrapper stops at, the wrapper's log says something of the problems up to
// it and nothing after, every problem and place lies within the input, and
// a tool (slotctl check) gets one line for each problem that does not
// follow another.
#include <cstdio>
#include <string>

#include "common/error_codes.h"
#include "common/xml.h"
#include "fuzz/fuzz_support.h"
#include "slotctl/job_check.h"
#include "job/job_file.h"

namespace {

// The number of lines of the input as the reader sees it (up to a zero byte).
int lines_in(const uint8_t* data, size_t size) {
    int lines = 1;
    for (size_t i = 0; i < size && data[i]; i++) lines += data[i] == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    const char* bytes = reinterpret_cast<const char*>(data);
    JOB_DESC job;
    JOB_MACROS macros;
    macros.project_dir = "../../projects/p";
    macros.nthreads = 4;
    JOB_FILE_PROBLEMS problems;
    int retval = read_job_text(bytes, size, job, macros, problems);
    check(retval == 0 || retval == ERR_XML_SYNTAX || retval == JOB_FILE_BAD_PATTERN, "read_job_text's result");
    check(retval == problems.result, "the result is the one recorded");
    check(job.zip_output.patterns.size() == job.zip_output.pattern_texts.size(), "one text per compiled pattern");
    check(job.zip_output.patterns.size() == problems.pattern_lines.size(), "one line per compiled pattern");
    check(job.unzip_inputs.size() == problems.unzip_input_lines.size(), "one line per input archive");
    for (const COMPILED_PATTERN& re : job.zip_output.patterns) check(re != nullptr, "compiled pattern");
    for (const TASK_DESC& t : job.tasks) check(!t.daemon, "a task is no daemon");
    for (const TASK_DESC& t : job.daemons) check(t.daemon, "a daemon is a daemon");
    check(problems.tasks.size() == job.tasks.size() + job.daemons.size(), "one place per task");

    int lines = lines_in(data, size);
    int first_stop = 0;
    size_t stops = 0;
    for (const JOB_FILE_PROBLEM& p : problems.list) {
        check(p.offset >= 0 && (size_t)p.offset <= size, "a problem's offset within the input");
        check(p.line >= 1 && p.line <= lines, "a problem's line within the input");
        check(p.status == 0 || p.status == ERR_XML_SYNTAX || p.status == JOB_FILE_BAD_PATTERN, "a problem's status");
        if (p.status && !first_stop) first_stop = p.status;
        if (p.status) stops++;
        check(!(p.follows && p.status), "a leftover item stops nothing");
    }
    check(first_stop == retval, "the result is the first problem's that stops the wrapper");
    check(stops <= problems.list.size(), "stops counted within the list");
    for (const TASK_PLACE& t : problems.tasks) {
        const std::vector<TASK_DESC>& list = t.daemon ? job.daemons : job.tasks;
        check(t.index < list.size(), "a task's place names a task");
        check(t.line >= 1 && t.line <= lines, "a task's line within the input");
        for (int line : {t.application_line, t.exec_dir_line, t.command_line_line, t.setenv_line}) {
            check(line == 0 || (line >= t.line && line <= lines), "an element's line within its task");
        }
    }

    // The wrapper's log says nothing past the first problem it stops at;
    // the check says one line of each problem that does not follow another.
    JOB_FILE_PROBLEMS up_to_stop = problems;
    size_t keep = 0;
    while (keep < up_to_stop.list.size() && !up_to_stop.list[keep].status) keep++;
    if (keep < up_to_stop.list.size()) keep++;
    up_to_stop.list.resize(keep);
    std::vector<JOB_LOG_LINE> logged = job_file_log_lines(problems);
    check(logged.size() == job_file_log_lines(up_to_stop).size(), "the log says nothing past the first stop");
    for (const JOB_LOG_LINE& line : logged) check(!line.text.empty(), "a log line has words");
    for (const JOB_FILE_PROBLEM& p : problems.list) {
        if (p.follows) continue;
        std::string said = describe_job_problem(p);
        check(!said.empty() && said.find('\n') == std::string::npos, "the check says one line of a problem", said);
    }
    return 0;
}
