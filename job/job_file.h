// The job file job.xml: the tasks, daemons, input archives and output
// archive of the job, and the one reader that fills them. The wrapper runs
// what it reads; slotctl check reports what it finds wrong, so both read a
// job file alike. Depends only on common/, records/ and regex/.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct XML_READER;
struct JOB_MACROS;
struct JOB_FILE_PROBLEMS;
struct TEXT_STREAM;

// One program of the job as job.xml describes it; what the wrapper keeps of
// its run is the wrapper's own (TASK).
struct TASK_DESC {
    std::string application;
    std::string exec_dir;
    std::vector<std::string> setenv_list;
    std::string stdin_filename;
    std::string stdout_filename;
    std::string stderr_filename;
    std::string checkpoint_filename;
    std::string fraction_done_filename;
    std::string command_line;
    double weight = 1.0;
    bool daemon = false;
    bool append_cmdline_args = false;
    bool multi_process = false;
    double time_limit = 0;

    // Reads the children of a task element whose start tag was just read;
    // 0, ERR_XML_SYNTAX when the input ends first, or ERR_BUFFER_OVERFLOW
    // when a value outgrows its buffer after macro expansion. Messages go to
    // problems when given (see read_job_stream), else to standard error.
    int parse(XML_READER& xml, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems = nullptr);
};

struct regexp;
struct REGEXP_DELETER {
    void operator()(regexp* re) const;
};
typedef std::unique_ptr<regexp, REGEXP_DELETER> COMPILED_PATTERN;

struct ZIP_OUTPUT {
    std::string zipfilename;  // empty: no output archive
    // Output-file patterns in job-file order, compiled, and their texts.
    std::vector<COMPILED_PATTERN> patterns;
    std::vector<std::string> pattern_texts;
};

struct JOB_DESC {
    std::vector<TASK_DESC> tasks;
    std::vector<TASK_DESC> daemons;
    std::vector<std::string> unzip_inputs;
    ZIP_OUTPUT zip_output;
};

// Values that macros in exec_dir, setenv and command_line expand to.
struct JOB_MACROS {
    std::string project_dir;  // empty: "."
    int nthreads = 1;
};

// Replaces every "$PROJECT_DIR", then every "$NTHREADS", in a buffer of
// size bytes. Returns false when the result would not fit (the buffer then
// holds the text as far as it could be expanded).
bool expand_macros(char* text, int size, const JOB_MACROS& macros);

// read_job_file's result when a filename pattern of zip_output does not
// compile: the job then ends at once with status 1.
const int JOB_FILE_BAD_PATTERN = 1;

// What the reader finds wrong in a job file, for a tool that reports it
// (slotctl check). Each problem carries the byte offset at which the item it
// is about begins, white space or a comment possibly before it.
struct JOB_FILE_PROBLEM {
    long offset = 0;
    std::string message;  // the wrapper's own words when it prints the problem
    bool fatal = false;   // the wrapper stops at it: the job cannot run
};

// A task's application element as the file gives it, for the check of the
// program (offset: that of the task when it names none).
struct JOB_FILE_APPLICATION {
    long offset = 0;
    std::string name;
};

struct JOB_FILE_PROBLEMS {
    std::vector<JOB_FILE_PROBLEM> list;
    std::vector<JOB_FILE_APPLICATION> applications;  // every task's and daemon's, in file order
};

// Reads job.xml (through its soft link) into job: 0, ERR_FOPEN_FAILED,
// ERR_XML_SYNTAX, or JOB_FILE_BAD_PATTERN after "re_comp_w() failed: %d".
// Messages go to standard error.
int read_job_file(JOB_DESC& job, const JOB_MACROS& macros);

// The same on an open file whose name is used only in messages, or on a
// memory stream. With problems, nothing is printed: every message goes to problems instead,
// together with what the wrapper passes over in silence (a number or flag
// that does not parse, an element a task does not know, a pattern's
// compiler message), and reading goes on past the problems that stop the
// wrapper, so that all are found; the result is still the wrapper's.
int read_job_stream(FILE* f, JOB_DESC& job, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems = nullptr);
int read_job_stream(TEXT_STREAM& in, JOB_DESC& job, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems = nullptr);
