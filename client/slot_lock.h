// Whether another process holds a slot's lock file (noxta_lockfile), and
// which, looked at without taking the lock: slotctl asks before it changes
// anything in the slot, so that a second run leaves a running one alone.
// Any thread may call these.
#pragma once

#include <cstdint>
#include <string>

struct SLOT_LOCK_HOLDER {
    bool held = false;
    uint32_t pid = 0;          // 0: not known
    std::string name;          // the holder's program name, when known
    // Win32, which does not tell who holds a file: pid is the last wrapper
    // that started in the slot (by its stderr.txt) and still runs.
    bool pid_from_log = false;
};

// Fills holder for the lock file of slot_dir. A missing lock file is not held.
void find_slot_lock_holder(const std::string& slot_dir, SLOT_LOCK_HOLDER& holder);

// "process 4312 (wrapper)", "process 4312, the last wrapper that started in
// the slot (Windows does not tell who holds a file)", or "another process
// (the system does not say which)".
std::string describe_lock_holder(const SLOT_LOCK_HOLDER& holder);

// The process id of the last "wrapper: starting" line of the log at path,
// 0 when there is none.
uint32_t last_wrapper_start(const std::string& log_path);

// The platform's half: whether the lock file at path is held by another
// process, with its id (0 when the platform does not tell) and name.
bool platform_lock_holder(const std::string& path, uint32_t& pid, std::string& name);
