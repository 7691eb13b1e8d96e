// The inspection of a program file, shared by both platforms.
#include "common/program_file.h"

#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "common/program_file_backend.h"

namespace {

// The first word after "#!": the program the system runs the script with.
std::string named_program(const std::string& line) {
    // The search starts at 2 to pass over "#!". For "#!/bin/sh -e", start is 2 and end is 9, which
    // gives "/bin/sh"; a line with only blanks after "#!" gives "".
    size_t start = line.find_first_not_of(" \t", 2);
    if (start == std::string::npos) return "";
    size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void inspect_program_file(const char* path, PROGRAM_FILE& out) {
    out = PROGRAM_FILE();
    if (!path_exists(path)) return;
    out.exists = true;
    if (path_is_directory(path)) {
        out.is_directory = true;
        return;
    }
    char head[256];
    size_t n = 0;
    // A file that cannot be opened leaves n at 0, so head is not looked at, yet
    // platform_file_runnable is still asked: on POSIX a file may be executable without being
    // readable.
    FILE* f = noxta_open_file(path, "rb", NO_FILE_RETRY);
    if (f) {
        n = fread(head, 1, sizeof(head), f);
        fclose(f);
    }
    out.runnable = platform_file_runnable(path, head, n);
    bool hash_bang = n >= 2 && head[0] == '#' && head[1] == '!';
    out.is_script = (hash_bang && system_reads_script_line()) || platform_command_script(path);
    if (!hash_bang) return;
    size_t end = 0;
    while (end < n && head[end] != '\n') end++;
    std::string line(head, end);
    // The carriage return must go before named_program runs, which splits at blanks and tabs only
    // and would keep it in the program's name.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        out.first_line_crlf = true;
    }
    out.first_line = line;
    out.interpreter = named_program(line);
    out.interpreter_found = !out.interpreter.empty() && is_regular_file(out.interpreter.c_str());
    if (out.interpreter_found) {
        // Two bytes are enough for the "MZ" test on Win32; POSIX looks at the path alone.
        char program_head[2];
        size_t m = 0;
        FILE* p = noxta_open_file(out.interpreter.c_str(), "rb", NO_FILE_RETRY);
        if (p) {
            m = fread(program_head, 1, sizeof(program_head), p);
            fclose(p);
        }
        out.interpreter_found = platform_file_runnable(out.interpreter.c_str(), program_head, m);
    }
}
