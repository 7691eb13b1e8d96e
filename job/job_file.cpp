// Reading job.xml into JOB_DESC.
#include "job/job_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/xml.h"
#include "link/wrapper_log_lines.h"
#include "records/resolve_name.h"
#include "regex/regex.h"

namespace {

// exec_dir, setenv and command_line values are read into buffers this big.
const int VALUE_BUF_SIZE = 8192;
// A zip_output pattern holds at most 255 characters.
const int PATTERN_BUF_SIZE = 256;

// Replaces every occurrence of name by value, searching again from the
// start after each splice. False when the text would outgrow the buffer.
bool replace_all(char* text, int size, const char* name, const char* value) {
    size_t name_len = strlen(name);
    size_t value_len = strlen(value);
    for (;;) {
        char* at = strstr(text, name);
        if (!at) return true;
        size_t len = strlen(text);
        if (len - name_len + value_len + 1 > (size_t)size) return false;
        memmove(at + value_len, at + name_len, len - (size_t)(at - text) - name_len + 1);
        memcpy(at, value, value_len);
        // A value that contains the macro itself would splice for ever.
        if (strstr(value, name)) return true;
    }
}

// A value is read through a buffer as large as any text the reader takes,
// so that one longer than its 8191 characters is told from a malformed one.
// The job file is read once, on the main thread.
char long_value[262144];

// Reads a value element into buf (VALUE_BUF_SIZE bytes) and expands its
// macros. Returns false when the element is not this one; sets overflow when
// the value, before or after expansion, does not fit.
bool read_expanded(XML_READER& xml, const char* name, char* buf, const JOB_MACROS& macros,
                   bool& overflow) {
    if (!xml.read_text(name, long_value, sizeof(long_value))) return false;
    if (copy_truncated(buf, long_value, VALUE_BUF_SIZE) >= (size_t)VALUE_BUF_SIZE ||
        !expand_macros(buf, VALUE_BUF_SIZE, macros)) {
        overflow = true;
    }
    return true;
}

std::string formatted(const char* format, va_list ap) {
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, format, ap);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) vsnprintf(&text[0], (size_t)n + 1, format, again);
    va_end(again);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Where the reader's messages go: to standard error as the wrapper prints
// them, or, for a tool, to a list with the place of each.
struct READ_CONTEXT {
    XML_READER& xml;
    JOB_FILE_PROBLEMS* problems;
    long item_start = 0;  // offset where the last item read began
    bool cut_noted = false;  // the end of the input has been told once

    // next_tag, noting where the item began.
    bool next() {
        if (problems) item_start = offset();
        return xml.next_tag();
    }
    // Where the stream stands: the next byte to be read.
    long offset() const {
        const TEXT_STREAM& in = xml.stream;
        if (in.file) return ftell(in.file);
        return (long)in.pos - (in.pushed >= 0 ? 1 : 0);
    }
    // True when the last next() met the end of the input rather than an
    // item too long for the reader.
    bool at_end() const {
        const TEXT_STREAM& in = xml.stream;
        return in.file ? feof(in.file) != 0 : in.pos >= in.size && in.pushed < 0;
    }

    void add(bool fatal, const char* format, va_list ap) {
        JOB_FILE_PROBLEM p;
        p.offset = item_start;
        p.message = formatted(format, ap);
        p.fatal = fatal;
        problems->list.push_back(p);
    }
    // A message the wrapper prints after its log prefix.
    void report(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, format);
        if (problems) {
            add(false, format, ap);
        } else {
            std::string text = formatted(format, ap);
            log_line("%s\n", text.c_str());
        }
        va_end(ap);
    }
    // A problem the wrapper passes over in silence, or one it stops at
    // (fatal) with a message of its own elsewhere: only a tool hears of it.
    void note(bool fatal, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        if (!problems) return;
        va_list ap;
        va_start(ap, format);
        add(fatal, format, ap);
        va_end(ap);
    }
    // Where the input ended inside element (or an item did not fit).
    void note_cut(const char* element) {
        if (cut_noted) return;
        cut_noted = true;
        if (at_end()) {
            note(true, "the file ends inside <%s>; the job file is not well formed (-112)", element);
        } else {
            note(true, "an item longer than %d bytes; the job file is not well formed (-112)", XML_TAG_BUF_SIZE - 1);
        }
    }
};

void report_overflow(READ_CONTEXT& ctx, const char* element, const TASK_DESC& task) {
    if (ctx.problems) {
        ctx.note(true, "job.xml: %s of task %s is longer than %d characters (after macro expansion); the job file "
                       "counts as malformed (-112)",
                 element, task.application.c_str(), VALUE_BUF_SIZE - 1);
        return;
    }
    log_line(JOB_FILE_TOO_LONG_LINE, element, task.application.c_str(), VALUE_BUF_SIZE - 1);
}

int parse_unzip_input(READ_CONTEXT& ctx, JOB_DESC& job) {
    XML_READER& xml = ctx.xml;
    for (;;) {
        if (ctx.next()) {
            ctx.note_cut("unzip_input");
            return ERR_XML_SYNTAX;
        }
        if (xml.tag_is("/unzip_input")) return 0;
        std::string name;
        if (xml.read_string("zipfilename", name)) {
            job.unzip_inputs.push_back(name);
            continue;
        }
        ctx.report("unexpected tag in job.xml: %s\n", xml.tag_buf);
    }
}

void keep_engine_message(const char* message, void* context) {
    std::string& kept = *(std::string*)context;
    if (kept.empty()) kept = message;
}

int parse_zip_output(READ_CONTEXT& ctx, JOB_DESC& job) {
    XML_READER& xml = ctx.xml;
    int result = 0;
    for (;;) {
        if (ctx.next()) {
            ctx.note_cut("zip_output");
            return result ? result : ERR_XML_SYNTAX;
        }
        if (xml.tag_is("/zip_output")) return result;
        if (xml.read_string("zipfilename", job.zip_output.zipfilename)) continue;
        bool is_pattern = xml.tag_is("filename");
        char pattern[PATTERN_BUF_SIZE];
        if (xml.read_text("filename", pattern, sizeof(pattern))) {
            regexp* re = nullptr;
            // A tool shows the engine's message with the problem instead.
            std::string engine_says;
            if (ctx.problems) re_set_reporter(keep_engine_message, &engine_says);
            int retval = re_comp_w(&re, pattern);
            if (ctx.problems) re_set_reporter(nullptr, nullptr);
            if (retval) {
                if (!ctx.problems) {
                    fprintf(stderr, PATTERN_FAILED_LINE, retval);
                    char why[256];
                    re_error_text(retval, nullptr, why, sizeof(why));
                    log_line(JOB_FILE_BAD_PATTERN_LINE, pattern, why);
                    return JOB_FILE_BAD_PATTERN;
                }
                ctx.note(true, "re_comp_w() failed: %d (REGEXP ERROR: %s) for the pattern %s; the job ends with "
                               "status 1",
                         retval, engine_says.c_str(), pattern);
                if (!result) result = JOB_FILE_BAD_PATTERN;
                continue;
            }
            job.zip_output.patterns.emplace_back(re);
            job.zip_output.pattern_texts.push_back(pattern);
            continue;
        }
        ctx.report("unexpected tag in job.xml: %s\n", xml.tag_buf);
        if (is_pattern) ctx.note(false, "a filename pattern holds at most %d characters", PATTERN_BUF_SIZE - 1);
    }
}

// The names of the task's real and flag elements, and what their failure
// leaves.
const struct {
    const char* name;
    const char* kept;
} NUMBER_ELEMENTS[] = {
    {"weight", "is not a number; the task keeps its weight of 1"},
    {"time_limit", "is not a number of seconds; the task keeps no time limit"},
    {"daemon", "is neither empty (<daemon/>) nor a whole number; the flag stays off"},
    {"multi_process", "is neither empty (<multi_process/>) nor a whole number; the flag stays off"},
    {"append_cmdline_args", "is neither empty (<append_cmdline_args/>) nor a whole number; the flag stays off"},
};

// Names the task elements the wrapper reads.
bool is_task_element(const char* tag) {
    static const char* const NAMES[] = {"application", "exec_dir", "setenv", "stdin_filename", "stdout_filename",
                                        "stderr_filename", "command_line", "checkpoint_filename",
                                        "fraction_done_filename", "weight", "daemon", "multi_process",
                                        "append_cmdline_args", "time_limit"};
    char name[XML_TAG_BUF_SIZE];
    copy_truncated(name, tag, sizeof(name));
    size_t n = strlen(name);
    if (n > 0 && name[n - 1] == '/') name[n - 1] = 0;
    for (const char* known : NAMES) {
        if (strcmp(name, known) == 0) return true;
    }
    return false;
}

int parse_task(READ_CONTEXT& ctx, TASK_DESC& task, const JOB_MACROS& macros) {
    XML_READER& xml = ctx.xml;
    char buf[VALUE_BUF_SIZE];
    bool overflow = false;
    int result = 0;
    long task_start = ctx.item_start;
    bool has_application = false;
    // A value too long stops the wrapper at once (true); a tool reads on.
    auto too_long = [&](const char* element) {
        report_overflow(ctx, element, task);
        overflow = false;
        result = ERR_BUFFER_OVERFLOW;
        return !ctx.problems;
    };
    for (;;) {
        if (ctx.next()) {
            ctx.note_cut("task");
            return ERR_XML_SYNTAX;
        }
        if (!xml.at_tag) {
            ctx.report("TASK::parse(): unexpected text %s\n", xml.tag_buf);
            continue;
        }
        if (xml.tag_is("/task")) {
            if (ctx.problems && !has_application) ctx.problems->applications.push_back({task_start, ""});
            return result;
        }
        long element_start = ctx.item_start;
        if (xml.read_string("application", task.application)) {
            if (ctx.problems) {
                ctx.problems->applications.push_back({element_start, task.application});
                has_application = true;
            }
            continue;
        }
        if (read_expanded(xml, "exec_dir", buf, macros, overflow)) {
            if (overflow && too_long("exec_dir")) return ERR_BUFFER_OVERFLOW;
            task.exec_dir = buf;
            continue;
        }
        if (read_expanded(xml, "setenv", buf, macros, overflow)) {
            if (overflow && too_long("setenv")) return ERR_BUFFER_OVERFLOW;
            task.setenv_list.push_back(buf);
            continue;
        }
        if (xml.read_string("stdin_filename", task.stdin_filename)) continue;
        if (xml.read_string("stdout_filename", task.stdout_filename)) continue;
        if (xml.read_string("stderr_filename", task.stderr_filename)) continue;
        if (read_expanded(xml, "command_line", buf, macros, overflow)) {
            if (overflow && too_long("command_line")) return ERR_BUFFER_OVERFLOW;
            task.command_line = buf;
            continue;
        }
        if (xml.read_string("checkpoint_filename", task.checkpoint_filename)) continue;
        if (xml.read_string("fraction_done_filename", task.fraction_done_filename)) continue;
        // Which number or flag element this is, before its reader reads on.
        const char* number_failure = nullptr;
        const char* number_name = nullptr;
        if (ctx.problems) {
            for (const auto& e : NUMBER_ELEMENTS) {
                char empty[64];
                snprintf(empty, sizeof(empty), "%s/", e.name);
                bool real = strcmp(e.name, "weight") == 0 || strcmp(e.name, "time_limit") == 0;
                if (xml.tag_is(e.name) || (real && xml.tag_is(empty))) {
                    number_failure = e.kept;
                    number_name = e.name;
                }
            }
        }
        if (xml.read_double("weight", task.weight)) continue;
        if (xml.read_bool("daemon", task.daemon)) continue;
        if (xml.read_bool("multi_process", task.multi_process)) continue;
        if (xml.read_bool("append_cmdline_args", task.append_cmdline_args)) continue;
        if (xml.read_double("time_limit", task.time_limit)) continue;
        // Unknown elements are ignored; their text is reported above.
        if (number_failure) {
            ctx.item_start = element_start;
            ctx.note(false, "the value of %s %s", number_name, number_failure);
        } else if (xml.tag_buf[0] != '/' && !is_task_element(xml.tag_buf)) {
            ctx.note(false, "unknown element <%s> in a task; the wrapper ignores it", xml.tag_buf);
        }
    }
}

}  // namespace

void REGEXP_DELETER::operator()(regexp* re) const { re_free(re); }

bool expand_macros(char* text, int size, const JOB_MACROS& macros) {
    const char* project_dir = macros.project_dir.empty() ? "." : macros.project_dir.c_str();
    char nthreads[32];
    snprintf(nthreads, sizeof(nthreads), "%d", macros.nthreads);
    return replace_all(text, size, "$PROJECT_DIR", project_dir) &&
           replace_all(text, size, "$NTHREADS", nthreads);
}

int TASK_DESC::parse(XML_READER& xml, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems) {
    READ_CONTEXT ctx{xml, problems};
    return parse_task(ctx, *this, macros);
}

int read_job_stream(FILE* f, JOB_DESC& job, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems) {
    TEXT_STREAM stream;
    stream.bind_file(f);
    return read_job_stream(stream, job, macros, problems);
}

int read_job_stream(TEXT_STREAM& stream, JOB_DESC& job, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems) {
    XML_READER xml(stream);
    READ_CONTEXT ctx{xml, problems};
    if (!xml.expect_root("job_desc")) {
        ctx.item_start = 0;
        ctx.note(true, "the first element is not <job_desc>; the job file is not well formed (-112)");
        return ERR_XML_SYNTAX;
    }
    // The wrapper stops at the first problem it cannot run with; a tool
    // reads on and returns what the wrapper would have.
    int result = 0;
    for (;;) {
        if (ctx.next()) {
            ctx.note_cut("job_desc");
            return result ? result : ERR_XML_SYNTAX;
        }
        if (!xml.at_tag) {
            ctx.report("unexpected text in job.xml: %s\n", xml.tag_buf);
            continue;
        }
        if (xml.tag_is("/job_desc")) return result;
        if (xml.tag_is("task")) {
            TASK_DESC task;
            int retval = parse_task(ctx, task, macros);
            if (retval == 0) {
                if (task.daemon) {
                    job.daemons.push_back(std::move(task));
                } else {
                    job.tasks.push_back(std::move(task));
                }
            } else if (retval == ERR_BUFFER_OVERFLOW) {
                // A value too long after expansion: the job cannot run as written.
                if (!problems) return ERR_XML_SYNTAX;
                if (!result) result = ERR_XML_SYNTAX;
            }
            // Otherwise the task is dropped and the next read meets the end.
            continue;
        }
        if (xml.tag_is("unzip_input")) {
            parse_unzip_input(ctx, job);
            continue;
        }
        if (xml.tag_is("zip_output")) {
            // Other results of the element are not examined.
            if (parse_zip_output(ctx, job) == JOB_FILE_BAD_PATTERN) {
                if (!problems) return JOB_FILE_BAD_PATTERN;
                if (!result) result = JOB_FILE_BAD_PATTERN;
            }
            continue;
        }
        ctx.report("unexpected tag in job.xml: %s\n", xml.tag_buf);
    }
}

int read_job_file(JOB_DESC& job, const JOB_MACROS& macros) {
    char path[1024];
    noxta_resolve_name("job.xml", path, sizeof(path));
    FILE* f = noxta_open_file(path, "r");
    if (!f) {
        log_line(JOB_FILE_UNREADABLE_LINE, path);
        return ERR_FOPEN_FAILED;
    }
    int retval = read_job_stream(f, job, macros);
    fclose(f);
    return retval;
}
