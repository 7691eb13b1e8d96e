#include "common/child_process.h"

#include "common/process.h"
#include "common/wait.h"

namespace {

// How often a wait looks whether the child has ended.
const double CHILD_POLL_SECONDS = 0.005;

}  // namespace

bool CHILD_PROCESS::wait(double timeout_seconds, int& status) {
    if (pid == 0 || handle == PLATFORM_INVALID_HANDLE) return false;
    CHILD_EXIT exit;
    if (!wait_until(deadline_in(timeout_seconds), [&] { return child_has_ended(handle, exit); }, CHILD_POLL_SECONDS)) {
        return false;
    }
    status = exit.status;
    // POSIX: reaped, so the id may name another process from now on.
    release();
    handle = PLATFORM_INVALID_HANDLE;
    pid = 0;
    return true;
}
