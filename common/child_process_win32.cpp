#include <windows.h>

#include "common/child_process.h"

// One argument quoted so that the child's command-line parser gives it back
// unchanged: backslashes are doubled only before a double quote.
static void append_quoted(std::string& line, const std::string& arg) {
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
        if (c == '"') line.append(backslashes * 2 + 1, '\\');
        else line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

bool CHILD_PROCESS::start(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::string line;
    for (size_t i = 0; i < argv.size(); i++) {
        if (i) line += ' ';
        append_quoted(line, argv[i]);
    }
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (!CreateProcessA(argv[0].c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    CloseHandle(info.hThread);
    handle = info.hProcess;
    pid = info.dwProcessId;
    return true;
}

bool CHILD_PROCESS::wait(double timeout_seconds, int& status) {
    if (handle == PLATFORM_INVALID_HANDLE) return false;
    DWORD ms = timeout_seconds <= 0 ? 0 : (DWORD)(timeout_seconds * 1000.0);
    if (WaitForSingleObject((HANDLE)handle, ms) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (!GetExitCodeProcess((HANDLE)handle, &code)) return false;
    status = (int)code;
    return true;
}

void CHILD_PROCESS::release() {
    if (handle != PLATFORM_INVALID_HANDLE) CloseHandle((HANDLE)handle);
    handle = PLATFORM_INVALID_HANDLE;
}
