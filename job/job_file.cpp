// Reading job.xml into JOB_DESC.
#include "job/job_file.h"

#include <cstdio>
#include <cstring>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/xml.h"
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

void report_overflow(const char* element, const TASK_DESC& task) {
    log_line("job.xml: %s of task %s is longer than %d characters (after macro expansion)\n", element,
             task.application.c_str(), VALUE_BUF_SIZE - 1);
}

int parse_unzip_input(XML_READER& xml, JOB_DESC& job) {
    for (;;) {
        if (xml.next_tag()) return ERR_XML_SYNTAX;
        if (xml.tag_is("/unzip_input")) return 0;
        std::string name;
        if (xml.read_string("zipfilename", name)) {
            job.unzip_inputs.push_back(name);
            continue;
        }
        log_line("unexpected tag in job.xml: %s\n", xml.tag_buf);
    }
}

int parse_zip_output(XML_READER& xml, JOB_DESC& job) {
    for (;;) {
        if (xml.next_tag()) return ERR_XML_SYNTAX;
        if (xml.tag_is("/zip_output")) return 0;
        if (xml.read_string("zipfilename", job.zip_output.zipfilename)) continue;
        char pattern[PATTERN_BUF_SIZE];
        if (xml.read_text("filename", pattern, sizeof(pattern))) {
            regexp* re = nullptr;
            int retval = re_comp_w(&re, pattern);
            if (retval) {
                fprintf(stderr, "re_comp_w() failed: %d\n", retval);
                char why[256];
                re_error_text(retval, nullptr, why, sizeof(why));
                log_line("job.xml: the filename pattern %s of zip_output does not compile: %s\n", pattern, why);
                return JOB_FILE_BAD_PATTERN;
            }
            job.zip_output.patterns.emplace_back(re);
            job.zip_output.pattern_texts.push_back(pattern);
            continue;
        }
        log_line("unexpected tag in job.xml: %s\n", xml.tag_buf);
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

int TASK_DESC::parse(XML_READER& xml, const JOB_MACROS& macros) {
    char buf[VALUE_BUF_SIZE];
    bool overflow = false;
    for (;;) {
        if (xml.next_tag()) return ERR_XML_SYNTAX;
        if (!xml.at_tag) {
            log_line("TASK::parse(): unexpected text %s\n", xml.tag_buf);
            continue;
        }
        if (xml.tag_is("/task")) {
            return 0;
        }
        if (xml.read_string("application", application)) continue;
        if (read_expanded(xml, "exec_dir", buf, macros, overflow)) {
            if (overflow) { report_overflow("exec_dir", *this); return ERR_BUFFER_OVERFLOW; }
            exec_dir = buf;
            continue;
        }
        if (read_expanded(xml, "setenv", buf, macros, overflow)) {
            if (overflow) { report_overflow("setenv", *this); return ERR_BUFFER_OVERFLOW; }
            setenv_list.push_back(buf);
            continue;
        }
        if (xml.read_string("stdin_filename", stdin_filename)) continue;
        if (xml.read_string("stdout_filename", stdout_filename)) continue;
        if (xml.read_string("stderr_filename", stderr_filename)) continue;
        if (read_expanded(xml, "command_line", buf, macros, overflow)) {
            if (overflow) { report_overflow("command_line", *this); return ERR_BUFFER_OVERFLOW; }
            command_line = buf;
            continue;
        }
        if (xml.read_string("checkpoint_filename", checkpoint_filename)) continue;
        if (xml.read_string("fraction_done_filename", fraction_done_filename)) continue;
        if (xml.read_double("weight", weight)) continue;
        if (xml.read_bool("daemon", daemon)) continue;
        if (xml.read_bool("multi_process", multi_process)) continue;
        if (xml.read_bool("append_cmdline_args", append_cmdline_args)) continue;
        if (xml.read_double("time_limit", time_limit)) continue;
        // Unknown elements are ignored; their text is reported above.
    }
}

int read_job_stream(FILE* f, JOB_DESC& job, const JOB_MACROS& macros) {
    TEXT_STREAM stream;
    stream.bind_file(f);
    return read_job_stream(stream, job, macros);
}

int read_job_stream(TEXT_STREAM& stream, JOB_DESC& job, const JOB_MACROS& macros) {
    XML_READER xml(stream);
    if (!xml.expect_root("job_desc")) return ERR_XML_SYNTAX;
    for (;;) {
        if (xml.next_tag()) return ERR_XML_SYNTAX;
        if (!xml.at_tag) {
            log_line("unexpected text in job.xml: %s\n", xml.tag_buf);
            continue;
        }
        if (xml.tag_is("/job_desc")) return 0;
        if (xml.tag_is("task")) {
            TASK_DESC task;
            int retval = task.parse(xml, macros);
            if (retval == 0) {
                if (task.daemon) {
                    job.daemons.push_back(std::move(task));
                } else {
                    job.tasks.push_back(std::move(task));
                }
            } else if (retval == ERR_BUFFER_OVERFLOW) {
                // A value too long after expansion: the job cannot run as written.
                return ERR_XML_SYNTAX;
            }
            // Otherwise the task is dropped and the next read meets the end.
            continue;
        }
        if (xml.tag_is("unzip_input")) {
            parse_unzip_input(xml, job);
            continue;
        }
        if (xml.tag_is("zip_output")) {
            // Other results of the element are not examined.
            if (parse_zip_output(xml, job) == JOB_FILE_BAD_PATTERN) return JOB_FILE_BAD_PATTERN;
            continue;
        }
        log_line("unexpected tag in job.xml: %s\n", xml.tag_buf);
    }
}

int read_job_file(JOB_DESC& job, const JOB_MACROS& macros) {
    char path[1024];
    noxta_resolve_name("job.xml", path, sizeof(path));
    FILE* f = noxta_open_file(path, "r");
    if (!f) {
        log_line("can't open job file %s\n", path);
        return ERR_FOPEN_FAILED;
    }
    int retval = read_job_stream(f, job, macros);
    fclose(f);
    return retval;
}
