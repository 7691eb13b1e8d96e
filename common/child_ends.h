// The ends of the calling process's children, counted as the system tells
// of them (POSIX: SIGCHLD), so that a supervisor that polls once a second
// asks the system about its children only once one of them may have ended.
// Where ends are not counted (Win32, or before count_child_ends), every look
// asks, as it would without this.
#pragma once

#include <cstdint>

// POSIX: installs a SIGCHLD handler (SA_RESTART, SA_NOCLDSTOP) that only
// counts. Call once at start-up, from the main thread, before any child is
// started; the handler stays for the life of the process. True when ends
// are counted from now on. Win32: false (nothing to count; a process
// handle tells of its end).
bool count_child_ends();

// Ends counted so far; 0 while they are not counted (never 0 once they are).
uint32_t child_end_count();

// One consumer's place in the count; each part that acts on an end (the
// task's own wait, the orphans' reaping, the daemons') keeps its own.
struct CHILD_ENDS_SEEN {
    uint32_t count = 0;  // child_end_count at the last look that asked; 0: none yet

    // True when a child may have ended since the last call that returned
    // true (always, where ends are not counted); the caller then asks the
    // system. Call it before asking, so that an end that comes after the
    // question is seen by the next call.
    bool any_new();
    // The next any_new is true: for a caller that has heard of an end by
    // another way (a pidfd, a process handle) before its count came in.
    void forget() { count = 0; }
};
