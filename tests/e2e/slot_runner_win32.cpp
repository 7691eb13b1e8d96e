/*
 * Starts the wrapper with CreateProcess and follows it through the process handle that start
 * leaves open. A wait that sees the end, or kill, closes the handle and sets it to -1; a wait that
 * times out keeps it, so the caller can wait again or kill.
 */
#include "tests/e2e/slot_runner.h"

#include <windows.h>

bool WRAPPER_RUN::start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                        const std::string& stderr_path) {
    std::string line = "\"" + program + "\"";
    for (const std::string& a : args) line += " " + a;
    SECURITY_ATTRIBUTES sa;
    ZeroMemory(&sa, sizeof(sa));
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    // Append access alone sends each write to the end of the file, and the sharing flags let a
    // test read it while the wrapper runs.
    HANDLE out = CreateFileA(stderr_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_ALWAYS, 0, NULL);
    if (out == INVALID_HANDLE_VALUE) return false;
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi;
    BOOL ok = CreateProcessA(NULL, &line[0], NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, dir.c_str(), &si, &pi);
    CloseHandle(out);
    if (!ok) return false;
    CloseHandle(pi.hThread);
    handle = (long long)(intptr_t)pi.hProcess;
    pid = (int)pi.dwProcessId;
    return true;
}

bool WRAPPER_RUN::wait(double timeout_seconds, int& status) {
    HANDLE h = (HANDLE)(intptr_t)handle;
    if (WaitForSingleObject(h, (DWORD)(timeout_seconds * 1000)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    status = (int)code;
    CloseHandle(h);
    handle = -1;
    return true;
}

void WRAPPER_RUN::kill() {
    if (handle == -1) return;
    HANDLE h = (HANDLE)(intptr_t)handle;
    TerminateProcess(h, 1);
    // TerminateProcess only begins the ending, so this waits up to 5 seconds for it.
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    handle = -1;
}

int seen_exit_status(int status) { return status; }

bool process_alive(int pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, (DWORD)pid);
    if (!h) return false;
    // An ended process can still be opened while someone holds a handle to it, so opening proves
    // nothing; only an unsignalled handle means it runs.
    bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}
