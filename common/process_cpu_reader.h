// The CPU seconds of one process, read once a second by its supervisor from
// a handle kept open between reads, so that a read is one cheap call rather
// than an open, a read and a close. POSIX keeps /proc/PID/stat open
// (close-on-exec) and reads it again only when the process's CPU clock has
// moved since the last read: the figure, the time of the children it has
// reaped included, changes only while one of its threads runs. Win32 keeps
// a process handle for GetProcessTimes. A reader is used by one thread.
#pragma once

#include <cstdint>

#include "common/owned_handle.h"

struct PROCESS_CPU_READER {
    uint32_t pid = 0;   // the process the reader is open for; 0: none
    OWNED_HANDLE file;  // POSIX: its stat file; Win32: the process
    // POSIX: its CPU-time clock (a clockid_t), when the system gave one.
    int clock_id = 0;
    bool has_clock = false;
    // The last read: the clock before it, whether it found the process, and
    // the seconds it found. cached is false until a read came after a clock.
    bool cached = false;
    uint64_t cached_clock = 0;
    bool cached_found = false;
    double cached_seconds = 0;

    // User + kernel CPU seconds of process pid (POSIX: with those of the
    // children it has reaped, as in its process record; /proc read again
    // only when its clock has moved). A reader open for another process is
    // closed and opened for this one. False, seconds unchanged, when the
    // process does not run (POSIX: also a zombie) or cannot be asked;
    // Win32: a process that has ended while the reader held its handle
    // still gives its final figure.
    bool read(uint32_t pid, double& seconds);
    // POSIX: the process's CPU clock in nanoseconds, which moves whenever
    // any of its threads runs (opening the reader for pid if needed). False
    // where there is none (Win32, a process gone): nothing can then be taken
    // for unchanged.
    bool clock_reading(uint32_t pid, uint64_t& nanoseconds);
    // Closes what the reader holds; the next read opens it again.
    void close();
};
