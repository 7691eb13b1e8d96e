// The job file reader over any bytes, from a memory stream: it returns 0,
// ERR_XML_SYNTAX or its pattern failure, never ends the process, and every
// task and pattern it keeps is whole. Read again for a tool (a list of
// problems, as slotctl check reads), it gives the same result, and every
// problem and application it notes lies within the input.
#include <cstdio>

#include "common/error_codes.h"
#include "common/xml.h"
#include "fuzz/fuzz_support.h"
#include "job/job_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    TEXT_STREAM in;
    in.bind_memory(reinterpret_cast<const char*>(data), size);
    JOB_DESC job;
    JOB_MACROS macros;
    macros.project_dir = "../../projects/p";
    macros.nthreads = 4;
    int retval = read_job_stream(in, job, macros);
    check(retval == 0 || retval == ERR_XML_SYNTAX || retval == JOB_FILE_BAD_PATTERN,
          "read_job_stream's result");
    check(job.zip_output.patterns.size() == job.zip_output.pattern_texts.size(),
          "one text per compiled pattern");
    for (const COMPILED_PATTERN& re : job.zip_output.patterns) check(re != nullptr, "compiled pattern");
    for (const TASK_DESC& t : job.tasks) check(!t.daemon, "a task is no daemon");
    for (const TASK_DESC& t : job.daemons) check(t.daemon, "a daemon is a daemon");

    TEXT_STREAM again;
    again.bind_memory(reinterpret_cast<const char*>(data), size);
    JOB_DESC checked;
    JOB_FILE_PROBLEMS problems;
    check(read_job_stream(again, checked, macros, &problems) == retval, "the same result for a tool");
    for (const JOB_FILE_PROBLEM& p : problems.list) {
        check(p.offset >= 0 && (size_t)p.offset <= size, "a problem's offset within the input");
        check(!p.message.empty(), "a problem has words");
    }
    for (const JOB_FILE_APPLICATION& a : problems.applications) {
        check(a.offset >= 0 && (size_t)a.offset <= size, "an application's offset within the input");
    }
    return 0;
}
