#include "slotctl/job_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/error_codes.h"
#include "common/files.h"
#include "job/job_file.h"
#include "records/app_init_data.h"
#include "client/slot_markers.h"
#include "client/slot_outputs.h"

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

// A hint for a program named without its extension, as sample_task for
// sample_task.exe: the files of the slot whose names are name plus one.
std::string name_hint(const std::string& slot, const std::string& name) {
    std::vector<std::string> near;
    std::error_code ec;
    for (fs::directory_iterator it(slot, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path file = it->path().filename();
        if (file.has_extension() && file.stem().string() == name) near.push_back(file.string());
    }
    if (near.empty()) return "";
    std::sort(near.begin(), near.end());
    std::string hint = " (the slot has ";
    for (size_t i = 0; i < near.size(); i++) hint += (i ? i + 1 == near.size() ? " and " : ", " : "") + near[i];
    return hint + (near.size() == 1 ? ": name it so)" : ": name one of them)");
}

void check_application(const std::string& slot, const JOB_FILE_APPLICATION& app, const std::string& text,
                       JOB_CHECK& check) {
    JOB_CHECK_PROBLEM p;
    p.line = line_at_offset(text, app.offset);
    if (app.name.empty()) {
        p.message = "a task without an application; the wrapper cannot start it";
    } else if (app.name.size() > APPLICATION_MAX) {
        p.message = "the application's name is longer than " + std::to_string(APPLICATION_MAX) +
                    " characters; the wrapper counts it as missing";
    } else if (app.name.find("$PROJECT_DIR") != std::string::npos) {
        return;  // found at launch in the client's project directory
    } else {
        bool through_link = false;
        std::string path = slot_physical_path(slot, app.name, &through_link);
        if (path_exists(path.c_str())) return;
        if (!through_link) {
            p.message = "application " + app.name + " is neither in the slot (" + slot +
                        ") nor a $PROJECT_DIR path; the wrapper would end the job with status 1" +
                        name_hint(slot, app.name);
        } else {
            p.message = "application " + app.name + " is a soft link to " + path +
                        ", which does not exist; the wrapper would end the job with status 1";
        }
    }
    p.fatal = true;
    check.problems.push_back(p);
}

}  // namespace

int line_at_offset(const std::string& text, long offset) {
    size_t at = offset < 0 ? 0 : std::min((size_t)offset, text.size());
    for (;;) {
        while (at < text.size() && strchr(" \t\r\n", text[at]) && text[at]) at++;
        if (text.compare(at, 4, "<!--") == 0) {
            size_t end = text.find("-->", at + 4);
            at = end == std::string::npos ? text.size() : end + 3;
        } else if (text.compare(at, 2, "<?") == 0) {
            size_t end = text.find("?>", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return 1 + (int)std::count(text.begin(), text.begin() + (long)std::min(at, text.size()), '\n');
}

void check_job_file(const std::string& path, JOB_CHECK& check) {
    check = JOB_CHECK();
    std::error_code ec;
    std::string logical = fs::is_directory(path, ec) ? (fs::path(path) / "job.xml").string() : path;
    std::string slot = fs::path(logical).parent_path().string();
    if (slot.empty()) slot = ".";
    check.file = logical;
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
        if (read_init_data_file(init_data.c_str(), aid) == 0) macros.project_dir = aid.project_dir;
    }
    FILE* f = noxta_open_file(check.file.c_str(), "rb");
    if (!f) {
        check.opened = false;
        check.open_error = "cannot be read";
        check.result = ERR_FOPEN_FAILED;
        return;
    }
    JOB_DESC job;
    JOB_FILE_PROBLEMS problems;
    check.result = read_job_stream(f, job, macros, &problems);
    fclose(f);

    for (const JOB_FILE_PROBLEM& p : problems.list) {
        check.problems.push_back({line_at_offset(text, p.offset), p.message, p.fatal});
    }
    for (const JOB_FILE_APPLICATION& app : problems.applications) check_application(slot, app, text, check);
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
        out += check.file + ":" + std::to_string(p.line) + ": " + p.message + "\n";
    }
    std::string contents = counted(check.tasks, "task", "tasks") + ", " +
                           counted(check.daemons, "daemon", "daemons") + ", " +
                           counted(check.input_archives, "input archive", "input archives") + ", " +
                           (check.output_archive.empty()
                                ? std::string("no output archive")
                                : "output archive " + check.output_archive + " (" +
                                      counted(check.patterns, "pattern", "patterns") + ")");
    if (check.clean()) return out + check.file + ": no problems: " + contents + "\n";
    out += check.file + ": " + counted(check.problems.size(), "problem", "problems");
    if (check.result == ERR_XML_SYNTAX) {
        out += "; the wrapper would end the job with status -112 (job.xml is not a well-formed job file)";
    } else if (check.result == JOB_FILE_BAD_PATTERN) {
        out += "; the wrapper would end the job with status 1 (a pattern does not compile)";
    } else if (std::any_of(check.problems.begin(), check.problems.end(),
                           [](const JOB_CHECK_PROBLEM& p) { return p.fatal; })) {
        // Past a clean read, only a task's program stops the wrapper.
        out += "; the wrapper would end the job with status 1 (a task's program is missing)";
    }
    return out + "; read: " + contents + "\n";
}
