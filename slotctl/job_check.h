// The check of a job file without running it (slotctl check): read by the
// job file's own reader, as the wrapper reads it, with every problem placed
// on its line, and what the job names looked for in the slot.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct JOB_CHECK_PROBLEM {
    int line = 0;           // 1 for the first line
    std::string message;    // one line, in the check's own words
    // An error is what the wrapper stops at or passes over in the file
    // itself; a warning is what the slot or the job's setup makes likely
    // to fail or to do something else at run time.
    bool warning = false;
    bool fatal = false;     // the wrapper ends the job at it
};

struct JOB_CHECK {
    std::string file;     // the file read (a soft link's target when the job file is one)
    bool opened = false;
    std::string open_error;
    int result = 0;       // what the reader gives the wrapper: 0, ERR_XML_SYNTAX or JOB_FILE_BAD_PATTERN
    std::vector<JOB_CHECK_PROBLEM> problems;  // in file order
    size_t tasks = 0;
    size_t daemons = 0;
    size_t input_archives = 0;
    std::string output_archive;  // empty: none
    size_t patterns = 0;

    size_t errors() const;
    size_t warnings() const;
    bool clean() const { return opened && result == 0 && problems.empty(); }
    // What slotctl check's status says: no errors, and with strict no
    // warnings either.
    bool passes(bool strict) const;
};

// Checks the job file at path (a directory stands for the job.xml in it).
// The slot is the job file's directory: programs, input archives, exec_dir
// and the files present before the first start are looked for there, and
// its init_data.xml, when there is one, gives the project directory that
// $PROJECT_DIR stands for.
void check_job_file(const std::string& path, JOB_CHECK& check);

// The report: one "FILE:LINE: error: ..." or "FILE:LINE: warning: ..." line
// for each problem, then a line that sums it up.
std::string render_job_check(const JOB_CHECK& check);

// What the check says of one problem the job file's reader found: one
// line, without the file name or line number.
struct JOB_FILE_PROBLEM;
std::string describe_job_problem(const JOB_FILE_PROBLEM& problem);

// The output pattern a shell wildcard such as "*.out" stands for ("\.out$"),
// or "" when pattern does not look like one.
std::string pattern_for_wildcard(const std::string& pattern);
