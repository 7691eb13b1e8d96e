// Task launch on Windows: inheritable standard handles, the command line,
// the environment block and CreateProcessA at idle priority without a
// window. Each task or daemon runs in a job object of its own that kills its
// processes when the last handle to it closes, so a task and everything it
// starts end with the wrapper however the wrapper ends, and the job's
// accounting counts every process that was ever in it.
#include "wrapper/task_launch.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

#include <vector>

#include "common/error_codes.h"
#include "common/filetime.h"
#include "common/owned_handle.h"
#include "link/wrapper_log_lines.h"
#include "records/resolve_name.h"
#include "wrapper/earlier_run.h"
#include "wrapper/launch_cause.h"

struct TASK_PROCESS {
    OWNED_HANDLE process;  // released once the process has ended
    OWNED_HANDLE thread;   // its first thread, released with it
    OWNED_HANDLE job;      // kept while the TASK lives
};

namespace {

void delete_task_process(TASK_PROCESS* process) { delete process; }

// Opens a task's standard file, inheritable; invalid after the messages
// when it cannot be opened.
OWNED_HANDLE open_standard_file(const TASK& task, const std::string& logical, bool for_reading, const char* message,
                                const char* which) {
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
        DWORD error = GetLastError();
        fputs(message, stderr);
        char text[1024];
        windows_error_text(error, text, sizeof(text));
        // The system's sentence ends with a line break: one line here.
        for (char* p = text; *p; p++) {
            if (*p == '\r' || *p == '\n') *p = ' ';
        }
        report_unopened_standard_file(task, which, path, text);
    }
    return OWNED_HANDLE(h);
}

// A job object whose processes are killed when its last handle closes;
// invalid where none can be made (the wrapper itself in a job that allows
// no nesting): the task then runs outside one, as the system lets it.
OWNED_HANDLE make_task_job() {
    OWNED_HANDLE job(CreateJobObjectA(NULL, NULL));
    if (!job.valid()) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof(limits));
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject((HANDLE)job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        job.reset();
    }
    return job;
}

// The attribute that creates a process into a job (Windows 10 on; Wine).
const DWORD_PTR ATTRIBUTE_JOB_LIST = 13 | PROC_THREAD_ATTRIBUTE_INPUT;

// CreateProcessA, suspended, with the process in job from its creation where
// the system offers that; in_job tells whether it is. Without it (Windows
// before 10, or no job) the caller assigns the process itself, and a wrapper
// killed before then leaves it outside the job.
BOOL create_suspended_process(std::string& command, char* env, const char* dir, STARTUPINFOA& si, HANDLE job,
                              PROCESS_INFORMATION& pi, bool& in_job) {
    const DWORD flags = CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS | CREATE_SUSPENDED;
    in_job = false;
    SIZE_T size = 0;
    if (job) InitializeProcThreadAttributeList(NULL, 1, 0, &size);
    std::vector<char> space(size);
    LPPROC_THREAD_ATTRIBUTE_LIST list = (LPPROC_THREAD_ATTRIBUTE_LIST)space.data();
    if (size && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        STARTUPINFOEXA extended;
        ZeroMemory(&extended, sizeof(extended));
        extended.StartupInfo = si;
        extended.StartupInfo.cb = sizeof(extended);
        extended.lpAttributeList = list;
        BOOL ok = UpdateProcThreadAttribute(list, 0, ATTRIBUTE_JOB_LIST, &job, sizeof(job), NULL, NULL) &&
                  CreateProcessA(NULL, &command[0], NULL, NULL, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT, env,
                                 dir, &extended.StartupInfo, &pi);
        DeleteProcThreadAttributeList(list);
        // Any failure here is tried again the old way, which reports its own.
        if (ok) {
            in_job = true;
            return TRUE;
        }
    }
    return CreateProcessA(NULL, &command[0], NULL, NULL, TRUE, flags, env, dir, &si, &pi);
}

// The standard files a task's start-up information names, opened into
// files (kept open until the process is created). Output and error default
// to the wrapper's standard error.
struct STANDARD_FILES {
    OWNED_HANDLE out, in, err;
};

void choose_standard_handles(const TASK& task, STARTUPINFOA& si, STANDARD_FILES& files) {
    HANDLE wrapper_stderr = (HANDLE)_get_osfhandle(_fileno(stderr));
    if (wrapper_stderr == INVALID_HANDLE_VALUE) wrapper_stderr = NULL;
    const TASK_DESC& d = task.desc;
    const char* out_message = "Error: startup_info.hStdOutput is NULL\n";
    const char* err_message = "Error: startup_info.hStdError is NULL\n";
    if (!d.stdout_filename.empty()) {
        files.out = open_standard_file(task, d.stdout_filename, false, out_message, "standard output");
        si.hStdOutput = files.out.valid() ? (HANDLE)files.out.get() : NULL;
    } else {
        si.hStdOutput = wrapper_stderr;
        if (!si.hStdOutput) fputs(out_message, stderr);
    }
    if (!d.stdin_filename.empty()) {
        files.in = open_standard_file(task, d.stdin_filename, true, NO_STDIN_LINE, "standard input");
        si.hStdInput = files.in.valid() ? (HANDLE)files.in.get() : NULL;
    }
    if (!d.stderr_filename.empty()) {
        files.err = open_standard_file(task, d.stderr_filename, false, err_message, "standard error");
        si.hStdError = files.err.valid() ? (HANDLE)files.err.get() : NULL;
    } else {
        si.hStdError = wrapper_stderr;
        if (!si.hStdError) fputs(err_message, stderr);
    }
}

// Takes the created (suspended) process into the task, puts it on record,
// in its job where it is not yet, and lets it run at idle priority.
void keep_created_process(TASK& task, const PROCESS_INFORMATION& pi, OWNED_HANDLE job, bool in_job) {
    TASK_PROCESS* record = new TASK_PROCESS;
    record->process.reset(pi.hProcess);
    record->thread.reset(pi.hThread);
    record->job = std::move(job);
    task.process = TASK_PROCESS_OWNER(record, delete_task_process);
    task.process_id = (int)pi.dwProcessId;
    // On record before it runs: a restart ends it if this wrapper is killed
    // before it is in its job, or if it runs outside one.
    remember_task_process((uint32_t)pi.dwProcessId);
    if (record->job.valid() && !in_job) in_job = AssignProcessToJobObject((HANDLE)record->job.get(), pi.hProcess);
    if (!in_job) keep_task_record_at_crash();
    SetThreadPriority(pi.hThread, THREAD_PRIORITY_IDLE);
    ResumeThread(pi.hThread);
}

}  // namespace

int launch_task_process(TASK& task, const char* path, const std::string& command_line) {
    std::string command = windows_command_line(path, command_line);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    STANDARD_FILES files;
    choose_standard_handles(task, si, files);

    std::string env;
    if (!task.desc.setenv_list.empty()) env = environment_block(task.desc.setenv_list);
    const char* dir = task.desc.exec_dir.empty() ? NULL : task.desc.exec_dir.c_str();

    // The job comes first and the process suspended, so that it is in its
    // job before its first instruction and nothing it starts escapes the job.
    OWNED_HANDLE job = make_task_job();
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    // What the wrapper wrote comes before what the task writes to the same file.
    fflush(nullptr);
    bool in_job = false;
    if (!create_suspended_process(command, env.empty() ? NULL : &env[0], dir, si,
                                  job.valid() ? (HANDLE)job.get() : NULL, pi, in_job)) {
        report_launch_failure(task, GetLastError(), command);
        report_launch_cause(task, path);
        return ERR_EXEC_FAILED;
    }
    keep_created_process(task, pi, std::move(job), in_job);
    return 0;
}

bool task_process_ended(TASK& task, CHILD_EXIT& exit) {
    if (!task.process || !task.process->process.valid()) return false;
    if (!child_has_ended(task.process->process.get(), exit)) return false;
    task.process->process.reset();
    task.process->thread.reset();
    return true;
}

PLATFORM_HANDLE task_end_handle(const TASK& task) {
    return task.process && task.process->process.valid() ? task.process->process.get() : PLATFORM_INVALID_HANDLE;
}

bool task_job_cpu_seconds(const TASK& task, double& seconds) {
    if (!task.process || !task.process->job.valid()) return false;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
    if (!QueryInformationJobObject((HANDLE)task.process->job.get(), JobObjectBasicAccountingInformation, &info,
                                   sizeof(info), NULL)) {
        return false;
    }
    seconds = filetime_ticks_to_duration((uint64_t)info.TotalUserTime.QuadPart +
                                         (uint64_t)info.TotalKernelTime.QuadPart);
    return true;
}

const char* task_signal_name(int) { return ""; }
