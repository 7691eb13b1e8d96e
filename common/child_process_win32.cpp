/*
 * Starts a child from one command line built out of argv, since Win32 passes a single string
 * rather than a vector. Each word is quoted where needed, and an output file, if given, becomes
 * the child's standard output and error. The process handle stays open until release.
 */
#include <windows.h>

#include "common/child_process.h"

// One argument quoted so that the child's command-line parser gives it back
// unchanged: backslashes are doubled only before a double quote.
static void append_quoted(std::string& line, const std::string& arg) {
    // An empty word is quoted as well, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        // The backslashes held back are doubled and one more escapes the quote: one backslash
        // before a quote becomes three.
        if (c == '"') line.append(backslashes * 2 + 1, '\\');
        else line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

bool CHILD_PROCESS::start(const std::vector<std::string>& argv, const std::string& directory,
                          const std::string& output_path) {
    if (argv.empty()) return false;
    std::string line;
    for (size_t i = 0; i < argv.size(); i++) {
        if (i) line += ' ';
        append_quoted(line, argv[i]);
    }
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!output_path.empty()) {
        // The one inheritable handle: the child's output and error.
        SECURITY_ATTRIBUTES inherit;
        ZeroMemory(&inherit, sizeof inherit);
        inherit.nLength = sizeof inherit;
        inherit.bInheritHandle = TRUE;
        output = CreateFileA(output_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_ALWAYS, 0, nullptr);
        if (output == INVALID_HANDLE_VALUE) return false;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        startup.hStdInput = NULL;
    }
    // A child writing to a file needs no console of its own.
    bool to_file = output != INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION info;
    // Handles are inherited only when there is an output file to pass on. CreateProcessA may write
    // into the command line, hence the mutable buffer.
    BOOL ok = CreateProcessA(argv[0].c_str(), &line[0], nullptr, nullptr, to_file, to_file ? CREATE_NO_WINDOW : 0,
                             nullptr, directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    if (to_file) CloseHandle(output);
    if (!ok) return false;
    CloseHandle(info.hThread);
    handle = info.hProcess;
    pid = info.dwProcessId;
    return true;
}

// Resetting the handle makes a second call harmless; pid keeps its value.
void CHILD_PROCESS::release() {
    if (handle != PLATFORM_INVALID_HANDLE) CloseHandle((HANDLE)handle);
    handle = PLATFORM_INVALID_HANDLE;
}
