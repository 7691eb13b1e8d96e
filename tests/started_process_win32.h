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
    bool ended_within(DWORD ms) const { return WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0; }
    ~STARTED_PROCESS() {
        if (!info.hProcess) return;
        TerminateProcess(info.hProcess, 0);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};
