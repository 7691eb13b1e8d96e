// The job file job.xml: the tasks, daemons, input archives and output
// archive of the job, and the one reader that fills them. The reader always
// collects what it finds wrong as problem records; the wrapper prints them
// in its log's words (log_job_file_problems), slotctl check in its own.
// Depends only on common/, records/ and regex/.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// The reader's result when a filename pattern of zip_output does not
// compile: the job then ends at once with status 1.
const int JOB_FILE_BAD_PATTERN = 1;

// exec_dir, setenv and command_line hold at most this many characters, also
// after macro expansion; a filename pattern at most JOB_PATTERN_MAX.
const int JOB_VALUE_MAX = 8191;
const int JOB_PATTERN_MAX = 255;

// What a problem is. Each is one item of the file (or the file's end); the
// comments say what the wrapper's log says of it.
enum JOB_PROBLEM_KIND {
    JOB_NOT_A_JOB_FILE,    // the first element is not job_desc (silent; -112)
    JOB_FILE_CUT,          // the input ends inside context (silent; -112)
    JOB_ITEM_TOO_LONG,     // an item over 4095 bytes (silent; -112)
    JOB_STRAY_TEXT,        // text where context holds elements only
    JOB_STRAY_TAG,         // a tag context does not know (silent inside a task)
    JOB_BAD_VALUE,         // a number or flag element whose text does not parse (silent)
    JOB_UNCLOSED_ELEMENT,  // element ends with another tag than its own end tag: its value is lost
    JOB_VALUE_TOO_LONG,    // element's value over its limit (a task's: -112; a pattern: passed over)
    JOB_BAD_PATTERN,       // a filename pattern that does not compile (status 1)
};

struct JOB_FILE_PROBLEM {
    JOB_PROBLEM_KIND kind = JOB_STRAY_TAG;
    long offset = 0;        // where the item begins in the file (white space or a comment may come first)
    int line = 0;           // the line of its first byte, from 1
    std::string context;    // the element it stands in: "job_desc", "task", "unzip_input", "zip_output"
    std::string element;    // the element it is about (weight, application, filename), or ""
    // The item as the wrapper names it: the tag ("foo", "/foo", "foo/") or
    // the text, cut to 246 characters; for BAD_VALUE the text that does not
    // parse, for UNCLOSED_ELEMENT the tag found instead ("/wt"), for
    // BAD_PATTERN and a too-long pattern the pattern as far as it was read.
    std::string text;
    // VALUE_TOO_LONG in a task: the task's application. BAD_PATTERN: the
    // pattern engine's message. STRAY_TAG: the nearest element name context
    // knows when the tag looks like a misspelling of it, else "".
    // BAD_VALUE: "empty" when the element holds no value at all.
    // UNCLOSED_ELEMENT: "text" when a text, not a tag, stands where the end
    // tag belongs.
    std::string detail;
    int code = 0;           // BAD_PATTERN: the compiler's result
    int opened_line = 0;    // FILE_CUT: where context began
    // 0: the wrapper reads on; otherwise the status it ends the job with
    // (ERR_XML_SYNTAX, or JOB_FILE_BAD_PATTERN for 1).
    int status = 0;
    // An item left over from the problem before it (the text and end tag of
    // an unknown element, the rest of a cut pattern): the wrapper's log
    // names it, a tool shows only the problem it follows.
    bool follows = false;
};

// Where a task's parts stand, for a tool that checks them against the slot
// (line 0: not given).
struct TASK_PLACE {
    bool daemon = false;
    size_t index = 0;  // into JOB_DESC::daemons or JOB_DESC::tasks
    int line = 0;      // of its <task>
    int application_line = 0;
    int exec_dir_line = 0;
    int command_line_line = 0;
    int setenv_line = 0;  // the first
    bool exec_dir_has_project_dir = false;  // exec_dir names $PROJECT_DIR
    // The application element was read but lost its value (an end tag that
    // is not its own): the problem names it already.
    bool application_lost = false;
};

// Everything one reading found besides JOB_DESC.
struct JOB_FILE_PROBLEMS {
    int result = 0;  // the reader's result (read_job_stream's)
    std::vector<JOB_FILE_PROBLEM> list;  // in file order
    std::vector<TASK_PLACE> tasks;       // every task taken, in file order
    std::vector<int> unzip_input_lines;  // one per JOB_DESC::unzip_inputs entry
    std::vector<int> pattern_lines;      // one per compiled pattern
};

// Reads a job file held in memory into job, always to its end, so that
// every problem is found: the result is the status of the first problem
// the wrapper stops at (ERR_XML_SYNTAX or JOB_FILE_BAD_PATTERN), or 0.
// Prints nothing; keeps no state between calls.
int read_job_text(const char* bytes, size_t size, JOB_DESC& job, const JOB_MACROS& macros,
                  JOB_FILE_PROBLEMS& problems);

// The same on the rest of an open file (neither closed nor rewound). Without
// problems, what the wrapper's log says of them is printed
// (log_job_file_problems).
int read_job_stream(FILE* f, JOB_DESC& job, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems = nullptr);

// Reads job.xml (through its soft link) into job for the wrapper: 0,
// ERR_FOPEN_FAILED after "can't open job file", ERR_XML_SYNTAX or
// JOB_FILE_BAD_PATTERN, with the log's lines about the problems.
int read_job_file(JOB_DESC& job, const JOB_MACROS& macros);

// What the wrapper says of the problems, in file order, up to the first it
// stops at: its log lines for stray items, too long values and lost
// values, the pattern compiler's three lines; nothing for what it passes
// over in silence. A line is either a log line (after the log prefix) or
// printed as it is.
struct JOB_LOG_LINE {
    bool prefixed = true;
    std::string text;  // without its line end
};
std::vector<JOB_LOG_LINE> job_file_log_lines(const JOB_FILE_PROBLEMS& problems);
// Writes those lines to standard error.
void log_job_file_problems(const JOB_FILE_PROBLEMS& problems);

// The element names a context holds ("job_desc", "task", "unzip_input",
// "zip_output"), null-terminated; an empty list for any other name.
const char* const* job_element_names(const std::string& context);
