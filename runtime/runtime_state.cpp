/*
 * Supplies CPU seconds for reports, falling back on counted ticks: 250 running ticks give 25
 * seconds.
 */
#include "runtime/runtime_state_private.h"

#include "common/process.h"

int own_process_cpu_seconds(double& seconds) { return ::process_cpu_seconds(current_process_handle(), seconds); }

double RUNTIME::process_cpu_seconds() const {
    double seconds = 0;
    if (config.process_cpu(seconds) != 0) seconds = shared.running_ticks * TICK_SECONDS;
    return seconds;
}
