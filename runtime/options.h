// Start-up of the client runtime: the options an application passes, and
// the init data it can read afterwards.
#pragma once

#include <cstdint>

struct APP_INIT_DATA;

// Ten flags (0 off, non-zero on), in this order.
struct RUNTIME_OPTIONS {
    int32_t keep_normal_priority;
    int32_t is_main_program;
    int32_t watch_heartbeat;
    int32_t trickle_up_enabled;
    int32_t trickle_down_enabled;
    int32_t handle_control_messages;
    int32_t timer_sends_status;
    int32_t act_on_control;
    int32_t suspend_all_threads;
    int32_t kill_descendants_at_exit;
};

// The slot's lock file, held from start-up to the exit path.
extern const char* const LOCKFILE_NAME;

// Starts the runtime: 0, or the first non-zero result of its start-up.
int noxta_runtime_init(const RUNTIME_OPTIONS& options);

// Copies the runtime's init data; 0.
int noxta_copy_init_data(APP_INIT_DATA& data);
