// Status reports to the client, the checkpoint bookkeeping with its
// critical sections, and the network and traffic values that ride on the
// status message. The application's threads call these; nothing here waits
// for the timer thread except the end of a critical section, which takes the
// runtime's mutex only when the runtime suspends by itself.
#pragma once

// CPU seconds now, CPU seconds at the last checkpoint, fraction done in
// [0, 1]: exactly three lines on the status channel. 0; ERR_WRITE_FAILED
// when the channel is full (the client has not taken the last one; this one
// is dropped). 0 at once in standalone mode.
int noxta_report_status(double cpu_time, double checkpoint_cpu_time, double fraction_done);
// The same, with another process's id and the bytes sent and received (each
// line only when not 0).
int noxta_report_status_full(double cpu_time, double checkpoint_cpu_time, double fraction_done, int other_pid,
                             double bytes_sent, double bytes_received);

// The fraction the timer's own reports carry (negative: unknown). 0.
int noxta_set_fraction(double fraction);
double noxta_get_fraction();

void noxta_enter_critical_section();
// Leaves the section. At depth 0 a pending quit ends the process with
// status 0, a pending abort with 194, whatever act_on_control says (unless
// the end is handed to the application, below); with act_on_control a
// suspend that arrived meanwhile is carried out.
void noxta_leave_critical_section();
// With on, the end of a critical section that finds a quit or abort pending
// does not end the process: it records the end with its status (0 quit, 194
// abort) and raises the request event, and the application ends itself (the
// wrapper, which must end every process of its job first). Any thread, any
// time; off at load.
void noxta_hand_end_to_application(bool on);
// True once such an end has been recorded, with its status.
bool noxta_end_requested(int& status);
// 1 when the checkpoint period has run out: a critical section has then
// been entered for the checkpoint. Else 0.
int noxta_checkpoint_due();
// Records a checkpoint (CPU times, a new countdown) and leaves the critical
// section, which may end the process (see noxta_leave_critical_section). 0.
int noxta_checkpoint_done();
// The effective checkpoint period in whole seconds.
int noxta_checkpoint_period();
// A lower bound for the checkpoint period; raises a shorter countdown. 0.
int noxta_set_checkpoint_floor(int seconds);

// Seconds counted while not suspended (100 ms ticks).
double noxta_elapsed_seconds();
// The CPU seconds of the last checkpoint or timer report. 0.
int noxta_reported_cpu_time(double& seconds);

void noxta_set_bytes(double bytes_sent, double bytes_received);
// Asks the client for the network; noxta_network_pending gives 1 until the
// client says it may be used.
void noxta_request_network();
int noxta_network_pending();
void noxta_release_network();
