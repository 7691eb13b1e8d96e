// A process's CPU seconds on Windows: GetProcessTimes on a handle opened
// once. The handle keeps the process's record (and its id) while it is
// held, so a read never names a later process of the same id.
#include "common/process_cpu_reader.h"

#include <windows.h>

#include "common/process.h"

bool PROCESS_CPU_READER::read(uint32_t for_pid, double& seconds) {
    if (for_pid == 0) return false;
    if (for_pid != pid) {
        close();
        pid = for_pid;
    }
    // A process that could not be opened is tried again at each read.
    if (!file.valid()) {
        HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, (DWORD)pid);
        if (h) file.reset((PLATFORM_HANDLE)h);
    }
    double cpu = 0;
    if (!file.valid() || process_cpu_seconds(file.get(), cpu) != 0) return false;
    seconds = cpu;
    return true;
}

// Windows charges CPU time at clock ticks, so a process may run briefly
// without its times moving: they are no clock to take a figure for unchanged.
bool PROCESS_CPU_READER::clock_reading(uint32_t, uint64_t&) { return false; }

void PROCESS_CPU_READER::close() {
    file.reset();
    pid = 0;
}
