// How a wrapper process ended, and what that means to the person who runs
// the job: the exit status of the wrapper (link/exit_status.h), read
// together with the marker files of the slot.
#pragma once

#include <cstddef>

#include <string>

#include "client/slot_markers.h"
#include "client/wrapper_log.h"
#include "link/exit_status.h"

struct WRAPPER_END {
    int exit_code = 0;        // as the platform gives it: Win32 the whole value, POSIX the low 8 bits
    bool signalled = false;   // POSIX: a signal ended the process
    int signal = 0;           // which one
    bool killed = false;      // the client killed it on purpose (a hard kill)
};

enum END_KIND {
    END_FINISHED,        // status 0 and the finish marker
    END_TEMPORARY_EXIT,  // status 0 and the temporary-exit marker: start again after the delay
    END_LEFT,            // status 0 without markers: quit, abort or a lost client
    END_FAILED,          // any other status: the job did not finish
    END_KILLED,          // killed by the client
    END_CRASHED,         // ended by a signal or a Windows exception the client did not send
};

END_KIND classify_end(const WRAPPER_END& end, const SLOT_MARKERS& markers);

// Why the wrapper ended the job at a request: its own word (confirmed), or,
// from a wrapper that does not say, what slotctl sent.
struct END_CAUSE {
    END_REQUEST request = REQUEST_NONE;
    std::string source;      // "client", "signal SIGTERM", "no heartbeat for 30 s"
    bool confirmed = false;  // the wrapper said so
};

// True for the ends after which a client would look at stderr.txt.
bool end_is_failure(END_KIND kind);

// One line that says what the end means, such as "status 195: a task ended
// with a non-zero exit code or was killed", into out (size bytes, cut). A
// status 0 without markers names the cause: a quit, an abort or a lost
// client are different ends.
void describe_end(const WRAPPER_END& end, const SLOT_MARKERS& markers, const END_CAUSE& cause, char* out,
                  size_t size);
