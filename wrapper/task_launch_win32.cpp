// Task launch on Windows: inheritable standard handles, the command line,
// the environment block and CreateProcessA at idle priority without a
// window.
#include "wrapper/task_launch.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

#include "common/error_codes.h"
#include "common/process.h"
#include "records/resolve_name.h"
#include "wrapper/earlier_run.h"

namespace {

HANDLE open_standard_file(const std::string& logical, bool for_reading, const char* message) {
    std::string path;
    noxta_resolve_name(logical.c_str(), path);
    SECURITY_ATTRIBUTES sa;
    ZeroMemory(&sa, sizeof(sa));
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    HANDLE h;
    if (for_reading) {
        h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, NULL);
    } else {
        // Created if missing and never truncated: output is appended.
        h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_ALWAYS, 0,
                        NULL);
        if (h != INVALID_HANDLE_VALUE) SetFilePointer(h, 0, NULL, FILE_END);
    }
    if (h == INVALID_HANDLE_VALUE) {
        fputs(message, stderr);
        return NULL;
    }
    return h;
}

void close_if_open(HANDLE h) {
    if (h) CloseHandle(h);
}

}  // namespace

int launch_task_process(TASK& task, const char* path) {
    std::string command = windows_command_line(path, task.command_line);

    HANDLE wrapper_stderr = (HANDLE)_get_osfhandle(_fileno(stderr));
    if (wrapper_stderr == INVALID_HANDLE_VALUE) wrapper_stderr = NULL;
    HANDLE out = NULL, in = NULL, err = NULL;
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    if (!task.stdout_filename.empty()) {
        out = open_standard_file(task.stdout_filename, false, "");
        si.hStdOutput = out;
    } else {
        si.hStdOutput = wrapper_stderr;
    }
    if (!si.hStdOutput) fputs("Error: startup_info.hStdOutput is NULL\n", stderr);
    if (!task.stdin_filename.empty()) {
        in = open_standard_file(task.stdin_filename, true, "Error: startup_info.hStdInput is NULL\n");
        si.hStdInput = in;
    }
    if (!task.stderr_filename.empty()) {
        err = open_standard_file(task.stderr_filename, false, "");
        si.hStdError = err;
    } else {
        si.hStdError = wrapper_stderr;
    }
    if (!si.hStdError) fputs("Error: startup_info.hStdError is NULL\n", stderr);

    std::string env;
    if (!task.setenv_list.empty()) env = environment_block(task.setenv_list);
    const char* dir = task.exec_dir.empty() ? NULL : task.exec_dir.c_str();

    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    BOOL ok = CreateProcessA(NULL, &command[0], NULL, NULL, TRUE, CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS | CREATE_SUSPENDED,
                             env.empty() ? NULL : &env[0], dir, &si, &pi);
    DWORD error = ok ? 0 : GetLastError();
    // The child has its own copies of the standard handles now.
    close_if_open(out);
    close_if_open(in);
    close_if_open(err);
    if (!ok) {
        char text[1024];
        windows_error_text(error, text, sizeof(text));
        fprintf(stderr, "can't run app: %s\n", text);
        fprintf(stderr, "Error: command is '%s'\n", command.c_str());
        fprintf(stderr, "Error: exec_dir is '%s'\n", task.exec_dir.c_str());
        return ERR_EXEC_FAILED;
    }
    task.process_handle = pi.hProcess;
    task.process_id = (int)pi.dwProcessId;
    task.thread_handle = pi.hThread;
    SetThreadPriority(pi.hThread, THREAD_PRIORITY_IDLE);
    // Into the wrapper's job before its first instruction, so that nothing
    // it starts escapes the job.
    remember_task_process(task);
    ResumeThread(pi.hThread);
    return 0;
}

bool task_process_ended(TASK& task, int& status, double& final_cpu) {
    HANDLE h = (HANDLE)task.process_handle;
    if (h == NULL || h == INVALID_HANDLE_VALUE) return false;
    // A process that really exits with 259 (STILL_ACTIVE) is told by its
    // signalled handle, not by its code.
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
    DWORD code;
    if (!GetExitCodeProcess(h, &code)) return false;
    status = (int)code;
    FILETIME created, exited, kernel, user;
    final_cpu = 0;
    if (GetProcessTimes(h, &created, &exited, &kernel, &user)) {
        ULARGE_INTEGER k, u;
        k.LowPart = kernel.dwLowDateTime;
        k.HighPart = kernel.dwHighDateTime;
        u.LowPart = user.dwLowDateTime;
        u.HighPart = user.dwHighDateTime;
        final_cpu = (double)(k.QuadPart + u.QuadPart) / 1e7;
    }
    release_task_process(task);
    return true;
}

void release_task_process(TASK& task) {
    if (task.process_handle != NULL && task.process_handle != INVALID_HANDLE_VALUE) {
        CloseHandle((HANDLE)task.process_handle);
    }
    if (task.thread_handle != NULL && task.thread_handle != INVALID_HANDLE_VALUE) {
        CloseHandle((HANDLE)task.thread_handle);
    }
    task.process_handle = PLATFORM_INVALID_HANDLE;
    task.thread_handle = PLATFORM_INVALID_HANDLE;
}

const char* task_signal_name(int) { return ""; }
