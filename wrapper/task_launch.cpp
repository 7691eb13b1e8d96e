// The platform-free half of a task's launch (task_launch.h): the command
// forms the platform launchers build, the launch's failure messages, and
// the short wait for a killed process's end.
#include "wrapper/task_launch.h"

#include <cstdio>

#include "common/log.h"
#include "common/process.h"
#include "common/strings.h"
#include "common/wait.h"
#include "link/wrapper_log_lines.h"

// The program is quoted so that a path with spaces stays one word, and a batch script is handed to
// cmd.exe: bin/run.bat with -v becomes cmd.exe /c "bin\run.bat" -v. Slashes are turned in the path
// only; the arguments stay as they are.
std::string windows_command_line(const char* path, const std::string& command_line) {
    std::string exe = path;
    for (char& c : exe) {
        if (c == '/') c = '\\';
    }
    // The size test comes first because size() is unsigned: for a shorter name, size() - 4 would
    // wrap round and compare would throw.
    bool script = exe.size() >= 4 &&
                  (exe.compare(exe.size() - 4, 4, ".bat") == 0 || exe.compare(exe.size() - 4, 4, ".cmd") == 0);
    std::string line = script ? "cmd.exe /c \"" : "\"";
    line += exe;
    line += "\" ";
    line += command_line;
    return line;
}

// The path goes in whole as word 0 and is never split, so spaces in it do no harm.
std::vector<std::string> posix_argument_vector(const char* path, const std::string& command_line) {
    std::vector<std::string> argv;
    argv.push_back(path);
    // split_command_line takes a writable, null-ended buffer, so it gets a copy.
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back(0);
    // Words need a separator between them, so n characters hold at most (n + 1) / 2 words, and one
    // slot is left for the null: "a b c" has 5 characters and 3 words, and gets 4 slots.
    std::vector<char*> words(command_line.size() / 2 + 2);
    int n = split_command_line(line.data(), words.data(), (int)words.size());
    for (int i = 0; i < n; i++) argv.push_back(words[i]);
    return argv;
}

// Each entry ends in a null and one more null ends the block: A=1 and B=2 take 4 + 4 + 1 = 9
// bytes.
std::string environment_block(const std::vector<std::string>& entries) {
    std::string block;
    for (const std::string& e : entries) {
        block += e;
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

std::string launched_command_line(const TASK& task, int argc, char** argv) {
    std::string line = task.desc.command_line;
    if (task.desc.append_cmdline_args && argc >= 2) {
        // Starts at 1 to leave out the wrapper's own name.
        for (int i = 1; i < argc; i++) {
            line += " ";
            line += argv[i];
        }
    }
    return line;
}

// Asks every 0.01 seconds for up to one second; exit is to be used only when this returns true.
bool wait_briefly_for_end(TASK& task, CHILD_EXIT& exit) {
    return wait_until(deadline_in(1.0), [&] { return task_process_ended(task, exit); }, 0.01);
}

void report_launch_failure(const TASK& task, uint32_t error, const std::string& command) {
    char text[1024];
    windows_error_text(error, text, sizeof(text));
    fprintf(stderr, "can't run app: %s\n", text);
    fprintf(stderr, "Error: command is '%s'\n", command.c_str());
    fprintf(stderr, "Error: exec_dir is '%s'\n", task.desc.exec_dir.c_str());
}

void report_unopened_standard_file(const TASK& task, const char* which, const std::string& path,
                                   const char* reason) {
    log_line(STANDARD_FILE_LINE, task.desc.application.c_str(), which, path.c_str(), reason);
}
