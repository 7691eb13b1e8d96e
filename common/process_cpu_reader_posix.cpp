// A process's CPU seconds on Linux: its /proc stat line through a
// descriptor kept open (pread at 0 formats the line afresh), read only when
// its CPU-time clock (clock_gettime, no /proc) has moved. The stat file
// names the process it was opened for, never a later one of the same id:
// once that one is reaped, reads fail.
#include "common/process_cpu_reader.h"

#include <cstdio>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "common/process_tree_backend.h"

namespace {

bool is_single_process(uint32_t pid) { return pid != 0 && pid <= 0x7fffffffu; }

void open_stat_file(PROCESS_CPU_READER& reader) {
    char path[32];
    snprintf(path, sizeof path, "/proc/%u/stat", reader.pid);
    reader.file.reset(open(path, O_RDONLY | O_CLOEXEC));
}

void open_for(PROCESS_CPU_READER& reader, uint32_t pid) {
    reader.close();
    reader.pid = pid;
    clockid_t id;
    // One call here, none at each read: glibc asks the kernel whether the
    // process has a clock.
    reader.has_clock = clock_getcpuclockid((pid_t)pid, &id) == 0;
    reader.clock_id = reader.has_clock ? (int)id : 0;
    open_stat_file(reader);
}

}  // namespace

bool PROCESS_CPU_READER::clock_reading(uint32_t for_pid, uint64_t& nanoseconds) {
    if (!is_single_process(for_pid)) return false;
    if (for_pid != pid) open_for(*this, for_pid);
    struct timespec t;
    if (!has_clock || clock_gettime((clockid_t)clock_id, &t) != 0) return false;
    nanoseconds = (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
    return true;
}

bool PROCESS_CPU_READER::read(uint32_t for_pid, double& seconds) {
    if (!is_single_process(for_pid)) return false;
    // The clock comes first: a clock that has not moved since the last read
    // began means nothing of the line can have changed since.
    uint64_t clock = 0;
    bool clocked = clock_reading(for_pid, clock);
    if (clocked && cached && clock == cached_clock) {
        if (cached_found) seconds = cached_seconds;
        return cached_found;
    }
    // Without /proc, or after a failed open, each read tries again.
    if (!file.valid()) open_stat_file(*this);
    char line[1024];
    ssize_t got = file.valid() ? pread(file.get(), line, sizeof line, 0) : -1;
    PROC_STAT_FIELDS f;
    cached_found = got > 0 && parse_proc_stat(line, (size_t)got, f) && f.state != 'Z' && f.state != 'X';
    if (cached_found) cached_seconds = proc_stat_cpu_seconds(f);
    cached = clocked;
    cached_clock = clock;
    if (cached_found) seconds = cached_seconds;
    return cached_found;
}

void PROCESS_CPU_READER::close() {
    file.reset();
    pid = 0;
    clock_id = 0;
    has_clock = false;
    cached = false;
    cached_found = false;
}
