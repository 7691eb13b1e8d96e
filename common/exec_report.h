// POSIX: the pipe through which a child made by fork reports a failure
// before its exec. Both ends are close-on-exec, so an exec that succeeds
// closes the child's end and the parent reads an end of file; a failure
// writes its errno first. A start that fails after the fork so becomes a
// failed start with its reason, not a child that exits 127.
#pragma once

#include "common/owned_handle.h"

struct EXEC_REPORT {
    OWNED_HANDLE read_end;
    OWNED_HANDLE write_end;

    // Makes the pipe; false, errno set, when it cannot.
    bool open();
    // In the child: reports error to the parent and ends at once (_exit
    // 127), running none of the atexit handlers of the parent's copy.
    // Async-signal-safe.
    [[noreturn]] void fail(int error) const;
    // In the parent, after the fork: closes its copy of the write end and
    // waits until the child has run its program (false) or reported a
    // failure (true, child_errno set). The read end is closed then.
    bool child_failed(int& child_errno);
};
