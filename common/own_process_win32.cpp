#include "common/own_process.h"

#include <cstdio>
#include <windows.h>

int current_process_id() { return (int)GetCurrentProcessId(); }

void terminate_own_process(int status) {
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    // TerminateProcess on the own process does not return; in case it did.
    ExitProcess((UINT)status);
}

void set_own_priority_normal() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }
