// The check of a job file without running it (slotctl check): read by the
// job file's own reader, as the wrapper reads it, with every problem placed
// on its line, and each task's program looked for in the slot.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct JOB_CHECK_PROBLEM {
    int line = 0;         // 1 for the first line
    std::string message;
    bool fatal = false;   // the wrapper stops at it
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

    bool clean() const { return opened && result == 0 && problems.empty(); }
};

// Checks the job file at path (a directory stands for the job.xml in it).
// The slot is the job file's directory: programs are looked for there, as
// files or soft-link files, and its init_data.xml, when there is one, gives
// the project directory that $PROJECT_DIR stands for.
void check_job_file(const std::string& path, JOB_CHECK& check);

// The line (from 1) of the first byte at or after offset in text that is
// neither white space nor inside a comment or an XML declaration.
int line_at_offset(const std::string& text, long offset);

// The report: one "FILE:LINE: message" line for each problem, then a line
// that sums it up.
std::string render_job_check(const JOB_CHECK& check);
