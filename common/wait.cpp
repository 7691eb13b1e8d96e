#include "common/wait.h"

#include "common/process.h"
#include "common/process_backend.h"

namespace {

// Process-wide: the clocks every read of the time goes through. Constant
// initialisation, so they are in place before any constructor runs.
CLOCKS installed = {platform_wall_clock_seconds, platform_monotonic_seconds, noxta_sleep_for};

}  // namespace

const CLOCKS& clocks() { return installed; }

CLOCKS set_clocks(const CLOCKS& replacement) {
    CLOCKS before = installed;
    installed = replacement;
    return before;
}

double deadline_in(double seconds) { return installed.monotonic() + seconds; }

double wall_clock_seconds() { return installed.wall(); }

double monotonic_seconds() { return installed.monotonic(); }
