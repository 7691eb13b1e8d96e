// Status reports to the client and the checkpoint bracket.
#pragma once

// CPU seconds now, CPU seconds at the last checkpoint, fraction done in
// [0, 1]. 0, or ERR_WRITE_FAILED when the status channel is full.
int noxta_report_status(double cpu_time, double checkpoint_cpu_time, double fraction_done);

void noxta_enter_critical_section();
// Leaves the section; may end the process when a quit or abort is pending.
void noxta_leave_critical_section();
// Records a checkpoint and leaves the critical section; 0.
int noxta_checkpoint_done();
