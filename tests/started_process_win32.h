// A process that a Windows test starts itself with CreateProcessA, outside
// every job, as a killed wrapper leaves a task: its creation time is the one
// the wrapper records (FILETIME ticks). Killed at the end of the test if it
// still runs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct STARTED_PROCESS {
    PROCESS_INFORMATION info{};
    uint64_t created = 0;

    // Starts program with the words after it (flags as CreateProcessA takes
    // them, CREATE_NO_WINDOW added), in dir when one is given.
    bool start(const std::string& program, const std::string& words, DWORD flags, const char* dir = nullptr) {
        std::string line = "\"" + program + "\" " + words;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, flags | CREATE_NO_WINDOW, nullptr,
                            dir, &startup, &info)) {
            return false;
        }
        FILETIME c, e, k, u;
        if (!GetProcessTimes(info.hProcess, &c, &e, &k, &u)) return false;
        created = ((uint64_t)c.dwHighDateTime << 32) | c.dwLowDateTime;
        return true;
    }
    // Its line of the slot's ".wrapper_task_groups" as a wrapper writes it,
    // "PID CREATED\n", the creation time moved by offset ticks.
    std::string task_groups_line(int64_t offset) const {
        return std::to_string(info.dwProcessId) + " " + std::to_string(created + offset) + "\n";
    }
    bool ended_within(DWORD ms) const { return WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0; }
    ~STARTED_PROCESS() {
        if (!info.hProcess) return;
        TerminateProcess(info.hProcess, 0);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

// The two records of a left process a clean-up meets: its own, whose
// process it ends, and one whose process ended and whose id went to this
// process, created a second later, which it leaves alone.
struct LEFT_RECORD_CASE {
    const char* what;
    int64_t recorded_offset;  // ticks between the record and the real creation time
    bool ends;
};
const LEFT_RECORD_CASE LEFT_RECORD_CASES[] = {
    {"the record of the process left", 0, true},
    {"an id that names another process now", -10000000, false},
};
