// Status reports and the checkpoint bracket. Without a client link every
// report succeeds and sends nothing.
#include "runtime/status.h"

#include "runtime/runtime_state.h"

int noxta_report_status(double cpu_time, double checkpoint_cpu_time, double fraction_done) {
    (void)cpu_time;
    (void)checkpoint_cpu_time;
    runtime_state.fraction_done = fraction_done;
    return 0;
}

void noxta_enter_critical_section() { runtime_state.critical_section_depth++; }

void noxta_leave_critical_section() {
    if (runtime_state.critical_section_depth > 0) runtime_state.critical_section_depth--;
}

int noxta_checkpoint_done() {
    noxta_leave_critical_section();
    return 0;
}
