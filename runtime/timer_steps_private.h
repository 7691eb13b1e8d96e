// The steps of a timer tick that live beside the operations they serve.
// Private to runtime/. The channel steps run on the timer thread only;
// channels is the segment's (never null).
#pragma once

#include "runtime/runtime_state_private.h"

struct TIMER_STATE;

// Heartbeat channel: the deadline, wss, max_wss and suspend_network.
void handle_heartbeat_channel(TIMER_STATE& timer, CLIENT_SHMEM& channels);
// Control channel, under the mutex: suspend, resume, quit, abort, reread and
// network notices in that fixed order; may end the process.
void handle_control_channel(RUNTIME& rt, CLIENT_SHMEM& channels);
// Once a second: the graphics URL, then the desktop address, when pending
// and the graphics channel is empty.
void send_graphics_offers(RUNTIME& rt, CLIENT_SHMEM& channels);

// Trickle-down channel: the trickle-down and upload-status notices.
void handle_trickle_down_channel(RUNTIME& rt, CLIENT_SHMEM& channels);
// Once a second with trickle_up_enabled: the trickle and upload notices.
void send_trickle_notices(RUNTIME& rt, CLIENT_SHMEM& channels);

// The CPU times of the timer's reports: the process's own CPU seconds plus
// initial_cpu_time, and checkpoint_cpu_time, each raised to the largest
// value the application has reported through noxta_report_status(_full),
// so the client never sees the figure fall in the timer's report.
void timer_status_cpu_times(const RUNTIME& rt, double& current_cpu_time, double& checkpoint_cpu_time);

// Builds the timer form of the status message and puts it on the status
// channel; a full channel drops it (false).
bool send_timer_status(const RUNTIME& rt, CLIENT_SHMEM& channels, double current_cpu_time,
                       double checkpoint_cpu_time);
