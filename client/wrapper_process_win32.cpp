/*
 * Runs one program with its output appended to a log file and follows it through its process
 * handle until it ends. start stores the handle and sets running; wait, which poll calls with a
 * zero timeout, reports an end once and closes the handle. kill only asks for the end, which a
 * later wait or poll still has to collect. Both wait and kill do nothing unless running is set.
 */
#include <windows.h>

#include <cstring>

#include "client/wrapper_command_line.h"
#include "client/wrapper_process.h"
#include "common/process.h"

namespace {

// Reads the thread's last error, so it must run before another Win32 call can replace that value.
std::string last_error_text() {
    char buf[512];
    windows_error_text(GetLastError(), buf, sizeof(buf));
    size_t n = strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    return buf;
}

// bInheritHandle lets the child receive the handle. The share modes let others read, write, rename
// or delete the file while it is open.
HANDLE open_inheritable(const char* path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = TRUE;
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Closing the handle does not end the process; a program still running goes on.
WRAPPER_PROCESS::~WRAPPER_PROCESS() {
    if (handle != PLATFORM_INVALID_HANDLE) CloseHandle((HANDLE)handle);
}

bool WRAPPER_PROCESS::start(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir, const std::string& log_path, std::string& error) {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::string line, bad;
    if (!wrapper_command_line(words, line, bad)) {
        error = "the word " + bad + " holds both ' and \", which the wrapper's command line cannot pass";
        return false;
    }
    // Appending: the data is written at the end, whoever else writes there.
    HANDLE log = open_inheritable(log_path.c_str(), FILE_APPEND_DATA, OPEN_ALWAYS);
    if (log == INVALID_HANDLE_VALUE) {
        error = "cannot open " + log_path + ": " + last_error_text();
        return false;
    }
    HANDLE null_in = open_inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in;
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION info;
    // No console of its own and a group of its own: the terminal's Ctrl-C
    // is the client's, not the wrapper's.
    BOOL ok = CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, dir.c_str(), &startup, &info);
    // Taken before the CloseHandle calls below, which may change the last error.
    std::string why = ok ? "" : last_error_text();
    // The child has its own inherited copies, so these are closed whether or not it started.
    CloseHandle(log);
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (!ok) {
        error = "cannot run " + program + " in " + dir + ": " + why;
        return false;
    }
    CloseHandle(info.hThread);
    // A second start drops the earlier process's handle without ending that process.
    if (handle != PLATFORM_INVALID_HANDLE) CloseHandle((HANDLE)handle);
    handle = info.hProcess;
    pid = info.dwProcessId;
    running = true;
    kill_sent = false;
    return true;
}

bool WRAPPER_PROCESS::wait(double timeout_seconds, WRAPPER_END& end) {
    if (!running) return false;
    // Fractions of a millisecond are cut: 0.25 gives 250, 0.0004 gives 0, a look without waiting.
    DWORD ms = timeout_seconds <= 0 ? 0 : (DWORD)(timeout_seconds * 1000.0);
    if (WaitForSingleObject((HANDLE)handle, ms) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess((HANDLE)handle, &code);
    end = WRAPPER_END();
    end.exit_code = (int)code;
    // Tells a kill from a program that itself exits with 1, the code kill passes.
    end.killed = kill_sent;
    CloseHandle((HANDLE)handle);
    handle = PLATFORM_INVALID_HANDLE;
    running = false;
    return true;
}

bool WRAPPER_PROCESS::poll(WRAPPER_END& end) { return wait(0, end); }

void WRAPPER_PROCESS::kill() {
    if (!running) return;
    kill_sent = true;
    TerminateProcess((HANDLE)handle, 1);
}

std::string own_program_dir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    // A path that does not fit returns the buffer's size, so a cut path gives "" too.
    if (n == 0 || n >= sizeof(path)) return "";
    char* slash = strrchr(path, '\\');
    char* other = strrchr(path, '/');
    // The later separator wins: C:\a/b.exe gives C:\a.
    if (other > slash) slash = other;
    if (!slash) return "";
    *slash = 0;
    return path;
}

const char* program_suffix() { return ".exe"; }
