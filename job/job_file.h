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
    // when a value outgrows its buffer after macro expansion.
    int parse(XML_READER& xml, const JOB_MACROS& macros);
};

struct TEXT_STREAM;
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

// Reads job.xml (through its soft link) into job: 0, ERR_FOPEN_FAILED,
// ERR_XML_SYNTAX, or JOB_FILE_BAD_PATTERN after "re_comp_w() failed: %d".
// Messages go to standard error.
int read_job_file(JOB_DESC& job, const JOB_MACROS& macros);

// The same on an open file whose name is used only in messages, or on a
// memory stream.
int read_job_stream(FILE* f, JOB_DESC& job, const JOB_MACROS& macros);
int read_job_stream(TEXT_STREAM& in, JOB_DESC& job, const JOB_MACROS& macros);
