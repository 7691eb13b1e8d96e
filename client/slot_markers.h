// The files a wrapper leaves in its slot that tell a client how it ended:
// the finish marker, the temporary-exit marker with its delay, and whether
// the lock file is still there. Any thread may call these.
#pragma once

#include <string>

#include "link/slot_files.h"

struct SLOT_MARKERS {
    bool finish_called = false;
    bool temporary_exit = false;
    // From the temporary-exit marker: the delay on its first line (0 when
    // that line holds no number, with delay_readable false) and the reason
    // on its second line (empty without one).
    int temporary_delay = 0;
    bool delay_readable = false;
    std::string temporary_reason;
    bool lockfile_present = false;
};

// Reads the markers of the slot directory slot_dir into markers.
void read_slot_markers(const std::string& slot_dir, SLOT_MARKERS& markers);

// Deletes both markers, as a client does before it starts the application
// again. 0, or ERR_UNLINK_FAILED when one stays.
int clear_slot_markers(const std::string& slot_dir);

// The wrapper's checkpoint (wrapper_checkpoint.txt) as a client sees it
// before a start: true with the finished tasks and the CPU seconds of its
// first line; false when there is none or it does not begin with them.
bool read_wrapper_checkpoint(const std::string& slot_dir, int& tasks_done, double& cpu_seconds);

// slot_dir and name joined with "/".
std::string slot_path(const std::string& slot_dir, const char* name);
