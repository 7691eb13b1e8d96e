// Reading job.xml into JOB_DESC, with every problem kept as a record.
#include "job/job_file.h"

#include <cstdio>
#include <cstring>

#include "common/edit_distance.h"
#include "common/error_codes.h"
#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/xml_reader.h"
#include "link/wrapper_log_lines.h"
#include "records/resolve_name.h"
#include "regex/regex.h"

namespace {

// exec_dir, setenv and command_line values are read into buffers this big.
const int VALUE_BUF_SIZE = JOB_VALUE_MAX + 1;
// A zip_output pattern holds at most 255 characters.
const int PATTERN_BUF_SIZE = JOB_PATTERN_MAX + 1;
// A value is first read through a buffer as large as any text the reader
// takes, so that one longer than its limit is told from a malformed one.
const size_t LONG_VALUE_SIZE = 262144;

const char* const JOB_DESC_NAMES[] = {"task", "unzip_input", "zip_output", nullptr};
const char* const TASK_NAMES[] = {"application", "exec_dir", "setenv", "stdin_filename", "stdout_filename",
                                  "stderr_filename", "command_line", "checkpoint_filename",
                                  "fraction_done_filename", "weight", "daemon", "multi_process",
                                  "append_cmdline_args", "time_limit", nullptr};
const char* const UNZIP_INPUT_NAMES[] = {"zipfilename", nullptr};
const char* const ZIP_OUTPUT_NAMES[] = {"zipfilename", "filename", nullptr};
const char* const NO_NAMES[] = {nullptr};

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

// The known name of context that tag (its '/' dropped) is likely a
// misspelling of, or "".
std::string nearest_name(const char* context, const char* tag) {
    std::string name = tag;
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (name.empty() || name[0] == '/') return "";
    std::string best;
    size_t best_distance = 3;
    for (const char* const* known = job_element_names(context); *known; known++) {
        size_t d = edit_distance(name, *known);
        // The name itself in a form the context does not take (task/).
        if (d == 0) return "";
        if (d < best_distance && d < name.size()) {
            best = *known;
            best_distance = d;
        }
    }
    return best;
}

// Lines of offsets in the text, counted forward from the last answer (the
// reader asks in file order, nearly always).
struct LINE_COUNTER {
    const char* text;
    size_t size;
    size_t at = 0;
    int line = 1;

    // The line of the first byte at or after offset that is neither white
    // space nor inside a comment (or, at the very start, a declaration).
    int line_of(long offset) {
        size_t pos = offset < 0 ? 0 : (size_t)offset;
        if (pos > size) pos = size;
        bool at_start = pos == 0;
        for (;;) {
            while (pos < size && text[pos] && is_xml_space((unsigned char)text[pos])) pos++;
            if (size - pos >= 4 && memcmp(text + pos, "<!--", 4) == 0) {
                pos = skip_to(pos + 4, "-->");
            } else if (at_start && size - pos >= 2 && memcmp(text + pos, "<?", 2) == 0) {
                pos = skip_to(pos + 2, "?>");
            } else if (at_start && size - pos >= 3 && memcmp(text + pos, "\xEF\xBB\xBF", 3) == 0) {
                pos += 3;
            } else {
                break;
            }
        }
        if (pos < at) {
            at = 0;
            line = 1;
        }
        for (; at < pos; at++) {
            if (text[at] == '\n') line++;
        }
        return line;
    }

    size_t skip_to(size_t from, const char* end) {
        size_t n = strlen(end);
        for (size_t i = from; i + n <= size; i++) {
            if (memcmp(text + i, end, n) == 0) return i + n;
        }
        return size;
    }
};

// One reading of a job file: the reader, what it fills and what it finds.
struct JOB_READER {
    XML_READER& xml;
    JOB_DESC& job;
    const JOB_MACROS& macros;
    JOB_FILE_PROBLEMS& out;
    LINE_COUNTER lines;
    std::vector<char> long_value;  // read_expanded's buffer, LONG_VALUE_SIZE bytes, one per reading
    long item_start = 0;           // where the last item read began
    bool cut_noted = false;

    bool next() {
        item_start = xml.stream.offset();
        return xml.next_tag();
    }

    JOB_FILE_PROBLEM& add(JOB_PROBLEM_KIND kind, const char* context, long offset) {
        JOB_FILE_PROBLEM p;
        p.kind = kind;
        p.context = context;
        p.offset = offset;
        p.line = lines.line_of(offset);
        out.list.push_back(p);
        return out.list.back();
    }

    // The wrapper ends the job at p with status.
    void stops_at(JOB_FILE_PROBLEM& p, int status) {
        p.status = status;
        if (!out.result) out.result = status;
    }

    // The item just read has no place in context. skipping is the end tag
    // that closes the leftovers of an earlier problem of context ("" when
    // none): items up to it follow that problem.
    void stray(const char* context, std::string& skipping) {
        JOB_FILE_PROBLEM& p = add(xml.at_tag ? JOB_STRAY_TAG : JOB_STRAY_TEXT, context, item_start);
        p.text = xml.tag_buf;
        if (!skipping.empty()) {
            p.follows = true;
            if (xml.at_tag && p.text == skipping) skipping.clear();
            return;
        }
        if (!xml.at_tag) return;
        p.detail = nearest_name(context, xml.tag_buf);
        if (!strchr(xml.tag_buf, '/')) skipping = std::string("/") + xml.tag_buf;
    }

    // next() met the end of the input, or an item too long, inside context
    // (which began at opened).
    void cut(const char* context, long opened) {
        if (cut_noted) return;
        cut_noted = true;
        bool at_end = xml.stream.at_end();
        JOB_FILE_PROBLEM& p = add(at_end ? JOB_FILE_CUT : JOB_ITEM_TOO_LONG, context, item_start);
        p.opened_line = lines.line_of(opened);
        stops_at(p, ERR_XML_SYNTAX);
    }

    // The reader of element, which began at start, met its element and
    // failed (xml.fault says why). Returns the problem, or null when the
    // input ended (the caller's next read notes that).
    JOB_FILE_PROBLEM* element_fault(const char* context, const char* element, long start, std::string& skipping) {
        const XML_FAULT& f = xml.fault;
        JOB_FILE_PROBLEM* p = nullptr;
        switch (f.kind) {
            case XML_FAULT_NONE:
            case XML_FAULT_END:
                return nullptr;
            case XML_FAULT_OVERFLOW:
                p = &add(JOB_VALUE_TOO_LONG, context, start);
                // The rest of the value and its end tag come as items of their own.
                skipping = std::string("/") + element;
                break;
            case XML_FAULT_NOT_CLOSED:
                p = &add(JOB_UNCLOSED_ELEMENT, context, f.offset);
                p->text = f.item;
                if (!f.item_is_tag) p->detail = "text";
                // A start tag or a text inside the element: what follows up
                // to its end tag is left over.
                if (!f.item_is_tag || f.item[0] != '/') skipping = std::string("/") + element;
                break;
            case XML_FAULT_BAD_VALUE:
            case XML_FAULT_EMPTY:
                p = &add(JOB_BAD_VALUE, context, start);
                p->text = f.item;
                if (f.kind == XML_FAULT_EMPTY) p->detail = "empty";
                break;
        }
        p->element = element;
        return p;
    }

    // Reads a value element into buf (VALUE_BUF_SIZE bytes) and expands its
    // macros. False when the element is not this one or is malformed; sets
    // too_long when the value, before or after expansion, does not fit.
    bool read_expanded(const char* name, char* buf, bool& too_long) {
        too_long = false;
        if (!xml.read_text(name, long_value.data(), (int)long_value.size())) {
            too_long = xml.fault.kind == XML_FAULT_OVERFLOW && xml.tag_is(name);
            return too_long;
        }
        if (copy_truncated(buf, long_value.data(), VALUE_BUF_SIZE) >= (size_t)VALUE_BUF_SIZE ||
            !expand_macros(buf, VALUE_BUF_SIZE, macros)) {
            too_long = true;
        }
        return true;
    }

    void take_expanded_value(const char* name, const char* value, int line, TASK_DESC& task, TASK_PLACE& place);
    bool read_task_element(TASK_DESC& task, TASK_PLACE& place, int line, const char*& too_long_element);
    void task_value_too_long(const TASK_DESC& task, const char* element, long start, std::string& skipping);
    void task_element_fault(TASK_PLACE& place, long start, std::string& skipping);
    int parse_task(TASK_DESC& task, TASK_PLACE& place);
    void parse_unzip_input();
    void parse_zip_output();
    void parse_job_desc();
};

// A task's value read with macros (name is exec_dir, setenv or
// command_line, on line), expanded into value.
void JOB_READER::take_expanded_value(const char* name, const char* value, int line, TASK_DESC& task,
                                     TASK_PLACE& place) {
    if (strcmp(name, "exec_dir") == 0) {
        task.exec_dir = value;
        place.exec_dir_line = line;
        place.exec_dir_has_project_dir = strstr(long_value.data(), "$PROJECT_DIR") != nullptr;
    } else if (strcmp(name, "setenv") == 0) {
        task.setenv_list.push_back(value);
        if (!place.setenv_line) place.setenv_line = line;
    } else {
        task.command_line = value;
        place.command_line_line = line;
    }
}

// Reads one element of a task (on line) into task and place: true when it
// was taken. False otherwise, with too_long_element set when a value read
// with macros does not fit, or xml.fault set when a reader met its element
// and failed, or neither for an element a task does not know.
bool JOB_READER::read_task_element(TASK_DESC& task, TASK_PLACE& place, int line, const char*& too_long_element) {
    char buf[VALUE_BUF_SIZE];
    bool too_long = false;
    if (xml.read_string("application", task.application)) {
        place.application_line = line;
        place.application_lost = false;
        return true;
    }
    // The values read with macros: one too long for the wrapper is no value.
    for (const char* name : {"exec_dir", "setenv", "command_line"}) {
        if (!read_expanded(name, buf, too_long)) continue;
        if (too_long) {
            too_long_element = name;
            return false;
        }
        take_expanded_value(name, buf, line, task, place);
        return true;
    }
    if (xml.read_string("stdin_filename", task.stdin_filename) ||
        xml.read_string("stdout_filename", task.stdout_filename) ||
        xml.read_string("stderr_filename", task.stderr_filename)) {
        return true;
    }
    return xml.read_string("checkpoint_filename", task.checkpoint_filename) ||
           xml.read_string("fraction_done_filename", task.fraction_done_filename) ||
           xml.read_double("weight", task.weight) || xml.read_bool("daemon", task.daemon) ||
           xml.read_bool("multi_process", task.multi_process) ||
           xml.read_bool("append_cmdline_args", task.append_cmdline_args) ||
           xml.read_double("time_limit", task.time_limit);
}

// A value the wrapper cannot hold, in element at start: the job cannot run
// as written.
void JOB_READER::task_value_too_long(const TASK_DESC& task, const char* element, long start, std::string& skipping) {
    JOB_FILE_PROBLEM& p = add(JOB_VALUE_TOO_LONG, "task", start);
    p.element = element;
    p.detail = task.application;
    stops_at(p, ERR_XML_SYNTAX);
    if (xml.fault.kind == XML_FAULT_OVERFLOW) skipping = std::string("/") + element;
}

// One of the readers met its element, at start, and failed; an application
// that lost its value is marked so in place.
void JOB_READER::task_element_fault(TASK_PLACE& place, long start, std::string& skipping) {
    std::string element = xml.tag_buf;
    if (!element.empty() && element.back() == '/') element.pop_back();
    JOB_FILE_PROBLEM* p = element_fault("task", element.c_str(), start, skipping);
    if (p && element == "application") {
        place.application_line = p->line;
        place.application_lost = true;
    }
}

int JOB_READER::parse_task(TASK_DESC& task, TASK_PLACE& place) {
    long task_start = item_start;
    place.line = lines.line_of(task_start);
    std::string skipping;
    int result = 0;
    for (;;) {
        if (next()) {
            cut("task", task_start);
            return ERR_XML_SYNTAX;
        }
        if (!xml.at_tag) {
            stray("task", skipping);
            continue;
        }
        if (xml.tag_is("/task")) return result;
        long start = item_start;
        int line = lines.line_of(start);
        const char* too_long_element = nullptr;
        xml.fault = XML_FAULT();
        if (read_task_element(task, place, line, too_long_element)) continue;
        if (too_long_element) {
            task_value_too_long(task, too_long_element, start, skipping);
            result = ERR_XML_SYNTAX;
        } else if (xml.fault.kind != XML_FAULT_NONE) {
            task_element_fault(place, start, skipping);
        } else if (xml.tag_buf[0] == '/') {
            // Tags a task does not know are ignored, and so are end tags.
            if (skipping == xml.tag_buf) skipping.clear();
        } else {
            stray("task", skipping);
        }
    }
}

void JOB_READER::parse_unzip_input() {
    long opened = item_start;
    std::string skipping;
    for (;;) {
        if (next()) {
            cut("unzip_input", opened);
            return;
        }
        if (xml.tag_is("/unzip_input")) return;
        long start = item_start;
        xml.fault = XML_FAULT();
        std::string name;
        if (xml.read_string("zipfilename", name)) {
            job.unzip_inputs.push_back(name);
            out.unzip_input_lines.push_back(lines.line_of(start));
            continue;
        }
        if (!element_fault("unzip_input", "zipfilename", start, skipping)) stray("unzip_input", skipping);
    }
}

void JOB_READER::parse_zip_output() {
    long opened = item_start;
    std::string skipping;
    for (;;) {
        if (next()) {
            cut("zip_output", opened);
            return;
        }
        if (xml.tag_is("/zip_output")) return;
        long start = item_start;
        xml.fault = XML_FAULT();
        if (xml.read_string("zipfilename", job.zip_output.zipfilename)) continue;
        const char* element = xml.tag_is("filename") || xml.tag_is("filename/") ? "filename" : "zipfilename";
        char pattern[PATTERN_BUF_SIZE];
        if (xml.read_text("filename", pattern, sizeof(pattern))) {
            regexp* re = nullptr;
            char why[256];
            int retval = re_compile_quietly(&re, pattern, why, sizeof(why));
            if (retval) {
                JOB_FILE_PROBLEM& p = add(JOB_BAD_PATTERN, "zip_output", start);
                p.element = "filename";
                p.text = pattern;
                p.detail = why;
                p.code = retval;
                stops_at(p, JOB_FILE_BAD_PATTERN);
                continue;
            }
            job.zip_output.patterns.emplace_back(re);
            job.zip_output.pattern_texts.push_back(pattern);
            out.pattern_lines.push_back(lines.line_of(start));
            continue;
        }
        JOB_FILE_PROBLEM* p = element_fault("zip_output", element, start, skipping);
        if (!p) {
            stray("zip_output", skipping);
        } else if (p->kind == JOB_VALUE_TOO_LONG) {
            p->text = pattern;
        }
    }
}

void JOB_READER::parse_job_desc() {
    std::string skipping;
    for (;;) {
        if (next()) {
            cut("job_desc", 0);
            return;
        }
        if (!xml.at_tag) {
            stray("job_desc", skipping);
            continue;
        }
        if (xml.tag_is("/job_desc")) return;
        if (xml.tag_is("task")) {
            TASK_DESC task;
            TASK_PLACE place;
            // A task the file ends in is dropped; one whose value is too
            // long is the job's end already.
            if (parse_task(task, place) == 0) {
                place.daemon = task.daemon;
                std::vector<TASK_DESC>& list = task.daemon ? job.daemons : job.tasks;
                place.index = list.size();
                list.push_back(std::move(task));
                out.tasks.push_back(place);
            }
            continue;
        }
        if (xml.tag_is("unzip_input")) {
            parse_unzip_input();
            continue;
        }
        if (xml.tag_is("zip_output")) {
            parse_zip_output();
            continue;
        }
        stray("job_desc", skipping);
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

const char* const* job_element_names(const std::string& context) {
    if (context == "job_desc") return JOB_DESC_NAMES;
    if (context == "task") return TASK_NAMES;
    if (context == "unzip_input") return UNZIP_INPUT_NAMES;
    if (context == "zip_output") return ZIP_OUTPUT_NAMES;
    return NO_NAMES;
}

int read_job_text(const char* bytes, size_t size, JOB_DESC& job, const JOB_MACROS& macros,
                  JOB_FILE_PROBLEMS& problems) {
    problems = JOB_FILE_PROBLEMS();
    TEXT_STREAM stream;
    stream.bind_memory(bytes, size);
    XML_READER xml(stream);
    // Lines are counted in what the reader sees: up to a zero byte.
    const void* zero = bytes ? memchr(bytes, 0, size) : nullptr;
    size_t seen = zero ? (size_t)((const char*)zero - bytes) : bytes ? size : 0;
    JOB_READER reader{xml, job, macros, problems, LINE_COUNTER{bytes, seen}, {}};
    if (!xml.expect_root("job_desc")) {
        reader.stops_at(reader.add(JOB_NOT_A_JOB_FILE, "", 0), ERR_XML_SYNTAX);
        return problems.result;
    }
    reader.long_value.resize(LONG_VALUE_SIZE);
    reader.parse_job_desc();
    return problems.result;
}

int read_job_stream(FILE* f, JOB_DESC& job, const JOB_MACROS& macros, JOB_FILE_PROBLEMS* problems) {
    std::string text;
    char buf[16384];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
    JOB_FILE_PROBLEMS found;
    JOB_FILE_PROBLEMS& out = problems ? *problems : found;
    int retval = read_job_text(text.data(), text.size(), job, macros, out);
    if (!problems) log_job_file_problems(out);
    return retval;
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
