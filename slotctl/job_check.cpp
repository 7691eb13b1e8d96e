// slotctl check: the job file read as the wrapper reads it, then what it
// names looked for in the slot, and the report.
#include "slotctl/job_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "client/slot_markers.h"
#include "client/slot_outputs.h"
#include "common/error_codes.h"
#include "common/files.h"
#include "common/program_file.h"
#include "common/strings.h"
#include "job/job_file.h"
#include "records/app_init_data.h"
#include "regex/regex.h"
#include "slotctl/job_check_private.h"

namespace {

namespace fs = std::filesystem;

// The longest program name the wrapper accepts.
const size_t APPLICATION_MAX = 255;

bool read_whole(const std::string& path, std::string& text) {
    FILE* f = noxta_open_file(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    fclose(f);
    return true;
}

// A slot path for a name the job gives relative to the slot.
std::string in_slot(const std::string& slot, const std::string& name) {
    fs::path p(name);
    // On Windows \dir\file has a root directory without being absolute; joining it would drop the
    // slot's directories, so it is returned as it stands.
    if (p.is_absolute() || p.has_root_directory()) return name;
    return (fs::path(slot) / p).string();
}

// A hint for a program named without its extension, as sample_task for
// sample_task.exe: the programs of the slot whose names are name plus one.
std::string name_hint(const std::string& slot, const std::string& name) {
    std::vector<std::string> near;
    std::error_code ec;
    // The error_code overloads make a slot that cannot be listed give an empty hint instead of an
    // exception.
    for (fs::directory_iterator it(slot, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path file = it->path().filename();
        // stem drops only the last extension: sample_task.exe gives sample_task and is kept,
        // sample_task.v2.exe gives sample_task.v2 and is not.
        if (!file.has_extension() || file.stem().string() != name) continue;
        // Only a program the system would start: not sample_task.cpp.
        PROGRAM_FILE program;
        inspect_program_file(it->path().string().c_str(), program);
        if (program.runnable && !program.is_directory) near.push_back(file.string());
    }
    if (near.empty()) return "";
    // Directory order is unspecified; sorting keeps the message the same from run to run.
    std::sort(near.begin(), near.end());
    std::string hint = " (the slot has ";
    for (size_t i = 0; i < near.size(); i++) hint += (i ? i + 1 == near.size() ? " and " : ", " : "") + near[i];
    return hint + (near.size() == 1 ? ": name it so)" : ": name one of them)");
}

// Adds its findings to check.problems. It holds references only, so the slot path, macros and
// check must outlive it. A warning is never fatal.
struct CHECKER {
    const std::string& slot;
    const JOB_MACROS& macros;
    JOB_CHECK& check;

    void error(int line, const std::string& message, bool fatal) {
        check.problems.push_back({line, message, false, fatal});
    }
    void warn(int line, const std::string& message) { check.problems.push_back({line, message, true, false}); }

    void check_program(const TASK_DESC& task, const TASK_PLACE& place);
    void check_task(const TASK_DESC& task, const TASK_PLACE& place);
    void check_command_line(const TASK_DESC& task, int line);
    void check_patterns(const JOB_DESC& job, const JOB_FILE_PROBLEMS& read);
};

// The program file of a task that is there: what would stop it or its
// children from running as meant.
void CHECKER::check_program(const TASK_DESC& task, const TASK_PLACE& place) {
    // Works out the path first, then inspects the file there. A missing program or a directory
    // ends the checks; the later findings are independent, so one program can collect several
    // warnings.
    const std::string app = shown(task.application);
    int line = place.application_line ? place.application_line : place.line;
    std::string path;
    size_t macro = app.find("$PROJECT_DIR");
    if (macro != std::string::npos) {
        // Found at launch in the client's project directory, when the slot
        // does not say which that is.
        if (macros.project_dir.empty()) return;
        // The macro and all before it give way to the project directory: with /p/x,
        // $PROJECT_DIR/app becomes /p/x/app. in_slot puts a relative result under the slot.
        path = in_slot(slot, macros.project_dir + task.application.substr(macro + strlen("$PROJECT_DIR")));
        if (!path_exists(path.c_str())) return;
    } else {
        bool through_link = false;
        // A name in the slot may be a link; path is then its target, and through_link picks the
        // message that names that target.
        path = slot_physical_path(slot, task.application, &through_link);
        if (!path_exists(path.c_str())) {
            error(line,
                  through_link ? "application " + app + " is a soft link to " + path + ", which does not exist: " +
                                     status_text(1)
                               : "application " + app + " is not in the slot (" + slot +
                                     ") and is no $PROJECT_DIR path: " + status_text(1) +
                                     name_hint(slot, task.application),
                  true);
            return;
        }
    }
    PROGRAM_FILE program;
    inspect_program_file(path.c_str(), program);
    if (program.is_directory) {
        warn(line, "application " + app + " is a directory, not a program: the task cannot start");
        return;
    }
    if (!program.runnable) warn(line, "application " + app + " " + not_runnable_text() + ": the task cannot start");
    // The first line matters only where the system itself reads it. CRLF is tested first, so such
    // a file gets the advice on line ends and no second warning about its interpreter.
    if (!program.first_line.empty() && system_reads_script_line()) {
        if (program.first_line_crlf) {
            warn(line, "application " + app + " has CRLF line ends: its first line (" + shown(program.first_line) +
                           ") ends in a carriage return, which the system takes as part of the line, so the program "
                           "it names is not found; save the file with LF line ends");
        } else if (!program.interpreter_found) {
            warn(line, "application " + app + " names " + shown(program.interpreter) + " on its first line (" +
                           shown(program.first_line) + "), which is not there or cannot be run: the task cannot start");
        }
    }
    if (program.is_script && !task.multi_process) {
        std::string kind =
            program.first_line.empty() ? "a command script" : "a script (" + shown(program.first_line) + ")";
        warn(line, "application " + app + " is " + kind +
                       " and the task has no <multi_process/>: the programs it starts are not suspended with it");
    }
}

// A finding on the program does not stop the checks of directory, command line and environment.
// The reader's problems must already be in check.problems, as a lost application is reported by
// extending one of them.
void CHECKER::check_task(const TASK_DESC& task, const TASK_PLACE& place) {
    const std::string& app = task.application;
    if (app.empty()) {
        // A lost value is named where the element stands; the end follows from it.
        if (place.application_lost) {
            for (JOB_CHECK_PROBLEM& p : check.problems) {
                // Finds the reader's message by its line and opening words (rfind at 0 is a
                // starts-with test), so a change of that wording must be made here too. Extending
                // it avoids reporting one mistake twice.
                if (p.line == place.application_line && p.message.rfind("<application> ends with", 0) == 0) {
                    p.message += ": the task has no application, and " + status_text(1);
                    p.fatal = true;
                }
            }
        } else {
            error(place.line, "a task without <application>: " + status_text(1), true);
        }
    } else if (app.size() > APPLICATION_MAX) {
        error(place.application_line,
              "the application's name is longer than " + std::to_string(APPLICATION_MAX) +
                  " characters: the wrapper counts it as missing and ends the job with status 1",
              true);
    } else {
        check_program(task, place);
    }
    // With the macro in exec_dir and no project directory known, the path cannot be judged, so
    // nothing is reported.
    if (!task.exec_dir.empty() && !(place.exec_dir_has_project_dir && macros.project_dir.empty())) {
        std::string dir = in_slot(slot, task.exec_dir);
        if (!path_is_directory(dir.c_str())) {
            warn(place.exec_dir_line, "exec_dir " + shown(task.exec_dir) +
                                          (path_exists(dir.c_str()) ? " is a file, not a directory"
                                                                    : " is not in the slot") +
                                          ": unless an earlier task makes it, the task cannot start");
        }
    }
    if (!task.command_line.empty()) check_command_line(task, place.command_line_line);
    if (!task.setenv_list.empty()) {
        bool has_path = false;
        for (const std::string& entry : task.setenv_list) {
            // The needle is as long as the prefix, so a match means the entry begins with it:
            // Path=/bin counts, while MYPATH=/x gives MYPAT and does not.
            has_path |= entry.size() >= 5 && find_ignoring_case(entry.substr(0, 5).c_str(), "PATH=") != nullptr;
        }
        if (!has_path) {
            warn(place.setenv_line, "the task's <setenv> entries replace its whole environment, and none sets PATH: "
                                    "the task finds no program by its name alone; add <setenv>PATH=...</setenv>");
        }
    }
}

// A quote groups words only at the start of a word: "--opt="a b"" splits
// in two. Names the words the task gets, and the form that gives one word.
void CHECKER::check_command_line(const TASK_DESC& task, int line) {
    // Splits a copy of the line and looks for a quote left inside a word. The message lists all
    // the words, but only the first one with a quote gets a suggested form.
    const std::string& raw = task.command_line;
    std::vector<char> buf(raw.begin(), raw.end());
    buf.push_back(0);
    // Words parted by single spaces fill n characters with at most (n + 1) / 2 words: "a b c" has
    // 5 characters, 3 words and 4 slots here.
    std::vector<char*> argv(raw.size() / 2 + 2);
    int n = split_command_line(buf.data(), argv.data(), (int)argv.size());
    std::string words, meant;
    bool quote_inside = false;
    for (int i = 0; i < n; i++) {
        std::string word = argv[i];
        words += (i ? ", `" : "`") + shown(word) + "`";
        if (!quote_inside && word.find_first_of("\"'") != std::string::npos) {
            quote_inside = true;
            // The span of the line from this word's start to the quote's mate.
            size_t start = (size_t)(argv[i] - buf.data());
            size_t open = raw.find_first_of("\"'", start);
            size_t close = raw.find(raw[open], open + 1);
            std::string span = raw.substr(start, close == std::string::npos ? std::string::npos : close + 1 - start);
            span.erase(std::remove(span.begin(), span.end(), raw[open]), span.end());
            meant = shown(std::string(1, raw[open]) + span + raw[open]);
        }
    }
    if (!quote_inside) return;
    warn(line, "a quote inside a word of command_line: on Linux the task gets the words " + words +
                   ", as a quote groups words only at the start of a word; write " + meant +
                   " for one word (Windows hands the line to the program whole)");
}

// The names of the slot before the first start: initial_file_list once a
// start has recorded it, else what the slot holds now.
std::vector<std::string> initial_names(const std::string& slot) {
    std::vector<std::string> names;
    std::string list = slot_physical_path(slot, "initial_file_list");
    FILE* f = fopen(list.c_str(), "rb");
    // A list that opens is used even if it is empty: after a start the slot may also hold files
    // the job made, which must not count as present before.
    if (f) {
        char line[256];
        while (fgets(line, sizeof(line), f)) {
            trim_whitespace(line);
            names.push_back(line);
        }
        fclose(f);
        return names;
    }
    std::error_code ec;
    for (fs::directory_iterator it(slot, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A pattern that names one file, as result.txt or ^out\.dat$: no sets,
// groups, alternatives, repeats or classes.
bool names_one_file(const std::string& pattern) {
    // A leading ^ and an unescaped final $ are stripped; a bare ^ leaves nothing and is refused.
    // An unescaped dot passes, so result.txt counts although the dot matches any character.
    std::string body = pattern;
    if (!body.empty() && body[0] == '^') body.erase(0, 1);
    // In price\$ the final dollar is escaped and part of the name, so it stays.
    if (body.size() >= 2 && body.back() == '$' && body[body.size() - 2] != '\\') body.pop_back();
    if (body.empty()) return false;
    for (size_t i = 0; i < body.size(); i++) {
        if (strchr("[]()|?+*^$", body[i])) return false;
        if (body[i] == '\\' && i + 1 < body.size() && isalpha((unsigned char)body[i + 1])) return false;
        // Steps over the escaped character, so \+ or \$ is not mistaken for an operator.
        if (body[i] == '\\') i++;
    }
    return true;
}

// Gives a pattern at most one warning: a likely wildcard is reported with its translation and not
// tried on the names. Of the others, only patterns that name one file are tried.
void CHECKER::check_patterns(const JOB_DESC& job, const JOB_FILE_PROBLEMS& read) {
    const ZIP_OUTPUT& out = job.zip_output;
    std::vector<std::string> present;
    bool listed = false;
    for (size_t i = 0; i < out.patterns.size() && i < read.pattern_lines.size(); i++) {
        const std::string& pattern = out.pattern_texts[i];
        int line = read.pattern_lines[i];
        std::string meant = pattern_for_wildcard(pattern);
        if (!meant.empty()) {
            warn(line, "the output pattern " + quoted(pattern) +
                           " looks like a shell wildcard, but patterns are regular expressions; did you mean `" +
                           meant + "`?");
            continue;
        }
        if (!names_one_file(pattern)) continue;
        // The slot's names are gathered at the first pattern that needs them and reused for the
        // rest.
        if (!listed) {
            present = initial_names(slot);
            listed = true;
        }
        std::string matched;
        for (const std::string& name : present) {
            // The compiled pattern decides, not a comparison of text, so result.txt also reports a
            // present result_txt.
            if (regexec(out.patterns[i].get(), name.c_str(), 0, nullptr) == 1) {
                matched += (matched.empty() ? "" : ", ") + shown(name);
            }
        }
        if (!matched.empty()) {
            warn(line, "the output pattern " + quoted(pattern) + " selects " + matched +
                           ", present before the first start: the wrapper never packs such files");
        }
    }
}

}  // namespace

size_t JOB_CHECK::errors() const {
    return (size_t)std::count_if(problems.begin(), problems.end(), [](const JOB_CHECK_PROBLEM& p) { return !p.warning; });
}

size_t JOB_CHECK::warnings() const { return problems.size() - errors(); }

bool JOB_CHECK::passes(bool strict) const {
    return opened && result == 0 && errors() == 0 && (!strict || warnings() == 0);
}

// Returns an empty string when the pattern does not look like a wildcard, else a regular
// expression for what was likely meant. *.txt becomes ^.*\.txt$ and, with its idle start dropped,
// \.txt$; out*.dat becomes ^out.*\.dat$.
std::string pattern_for_wildcard(const std::string& pattern) {
    if (pattern.empty()) return "";
    bool wildcard = pattern[0] == '*' || pattern[0] == '?';
    for (size_t i = 1; !wildcard && i + 1 < pattern.size(); i++) {
        // A star inside counts only when a dot follows and the character before does not make it a
        // repeat or an escaped star: out*.dat qualifies, out.*.dat and out\*.dat do not. The
        // bounds leave room to look back and ahead.
        wildcard = pattern[i] == '*' && pattern[i + 1] == '.' && !strchr(".)]\\", pattern[i - 1]);
    }
    if (!wildcard) return "";
    std::string re = "^";
    for (char c : pattern) {
        if (c == '*') {
            re += ".*";
        } else if (c == '?') {
            re += ".";
        } else if (strchr(".^$()|+\\", c)) {
            re += std::string("\\") + c;
        } else {
            re += c;
        }
    }
    re += "$";
    // ^.* and .*$ add nothing to a search, so *.txt* ends as \.txt; the size test covers a pattern
    // such as *, of which only $ is left.
    if (re.compare(0, 3, "^.*") == 0) re.erase(0, 3);
    if (re.size() >= 3 && re.compare(re.size() - 3, 3, ".*$") == 0) re.erase(re.size() - 3);
    return re;
}

// The path may be the job file or a slot directory holding job.xml. A file that cannot be opened
// ends the check early with opened false; a job read with errors is still checked for whatever was
// read.
void check_job_file(const std::string& path, JOB_CHECK& check) {
    check = JOB_CHECK();
    std::error_code ec;
    std::string logical = fs::is_directory(path, ec) ? (fs::path(path) / "job.xml").string() : path;
    std::string slot = fs::path(logical).parent_path().string();
    if (slot.empty()) slot = ".";
    check.file = logical;
    // If the job file is a link, the reports name the file it leads to, while the slot stays the
    // directory of the link.
    if (path_exists(logical.c_str())) check.file = slot_physical_path(slot, fs::path(logical).filename().string());

    std::string text;
    if (!read_whole(check.file, text)) {
        check.open_error = path_exists(check.file.c_str()) ? std::string("cannot be read: ") + strerror(errno)
                                                           : "there is no such file";
        check.result = ERR_FOPEN_FAILED;
        return;
    }
    check.opened = true;

    JOB_MACROS macros;
    std::string init_data = slot_path(slot, INIT_DATA_NAME);
    if (path_exists(init_data.c_str())) {
        APP_INIT_DATA aid;
        // project_dir stays empty without readable init data; the checks of $PROJECT_DIR paths
        // then hold back.
        if (read_init_data_file(init_data.c_str(), aid) == 0) macros.project_dir = aid.project_dir;
    }
    JOB_DESC job;
    JOB_FILE_PROBLEMS read;
    check.result = read_job_text(text.data(), text.size(), job, macros, read);

    for (const JOB_FILE_PROBLEM& p : read.list) {
        // A problem that merely follows from another is dropped; a nonzero status makes the
        // problem fatal.
        if (!p.follows) check.problems.push_back({p.line, describe_job_problem(p), false, p.status != 0});
    }
    CHECKER checker{slot, macros, check};
    // Runs after the loop above, since check_task may extend a problem the reader reported.
    // place.index counts within daemons or within tasks, so the flag chooses the list first.
    for (const TASK_PLACE& place : read.tasks) {
        checker.check_task((place.daemon ? job.daemons : job.tasks)[place.index], place);
    }
    // Archives unpacked on an earlier start are gone by design; before the
    // first start has recorded its files, a missing one is a mistake.
    if (!path_exists(slot_path(slot, "initial_file_list").c_str())) {
        for (size_t i = 0; i < job.unzip_inputs.size() && i < read.unzip_input_lines.size(); i++) {
            const std::string& name = job.unzip_inputs[i];
            if (path_exists(in_slot(slot, name).c_str())) continue;
            checker.warn(read.unzip_input_lines[i], "input archive " + shown(name) +
                                                        " is not in the slot: the wrapper skips it, so on a first "
                                                        "start the job runs without it");
        }
    }
    checker.check_patterns(job, read);
    // The reader's problems and the later checks were added in separate passes; the sort puts them
    // in line order and, being stable, keeps those of one line in the order they were found.
    std::stable_sort(check.problems.begin(), check.problems.end(),
                     [](const JOB_CHECK_PROBLEM& a, const JOB_CHECK_PROBLEM& b) { return a.line < b.line; });
    check.tasks = job.tasks.size();
    check.daemons = job.daemons.size();
    check.input_archives = job.unzip_inputs.size();
    check.output_archive = job.zip_output.zipfilename;
    check.patterns = job.zip_output.patterns.size();
}

namespace {

std::string counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string render_job_check(const JOB_CHECK& check) {
    std::string out;
    if (!check.opened) {
        return check.file + ": " + check.open_error + "; the wrapper would end the job with status -108\n";
    }
    for (const JOB_CHECK_PROBLEM& p : check.problems) {
        out += check.file + ":" + std::to_string(p.line) + (p.warning ? ": warning: " : ": error: ") + p.message +
               "\n";
    }
    std::string contents = counted(check.tasks, "task", "tasks") + ", " +
                           counted(check.daemons, "daemon", "daemons") + ", " +
                           counted(check.input_archives, "input archive", "input archives") + ", " +
                           (check.output_archive.empty()
                                ? std::string("no output archive")
                                : "output archive " + check.output_archive + " (" +
                                      counted(check.patterns, "pattern", "patterns") + ")");
    if (check.clean()) return out + check.file + ": no problems: " + contents + "\n";
    out += check.file + ": ";
    size_t errors = check.errors(), warnings = check.warnings();
    if (errors) out += counted(errors, "error", "errors");
    if (errors && warnings) out += ", ";
    if (warnings) out += counted(warnings, "warning", "warnings");
    // Names the first ending that applies: a failed read comes before a missing program, because
    // the wrapper would stop before it came to the tasks.
    if (check.result == ERR_XML_SYNTAX) {
        out += "; the wrapper would end the job with status -112 (not a well-formed job file)";
    } else if (check.result == JOB_FILE_BAD_PATTERN) {
        out += "; the wrapper would end the job with status 1 (an output pattern does not compile)";
    } else if (std::any_of(check.problems.begin(), check.problems.end(),
                           [](const JOB_CHECK_PROBLEM& p) { return p.fatal; })) {
        // Past a clean read, only a task's program stops the wrapper.
        out += "; the wrapper would end the job with status 1 (a task's program is missing)";
    }
    return out + "; read: " + contents + "\n";
}
