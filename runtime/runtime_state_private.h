// The runtime's process-wide state, shared by the application's threads and
// the timer thread. Each field has one writer at a time; fields that both
// threads touch are atomics (relaxed is enough: no field orders another,
// and each must only be read whole). The status flags live in a plain
// RUNTIME_STATUS, read and written whole through status_flag/set_status_flag
// and their double forms, so that a signal handler may set them too.
// Private to runtime/: applications use the operations of its other headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/wake_event.h"
#include "records/app_init_data.h"
#include "runtime/control.h"
#include "runtime/options.h"
#include "runtime/runtime_platform.h"
#include "link/shmem.h"
#include "runtime/trickle.h"

// The process CPU source: user + kernel seconds of this process, 0 or -1.
// Tests replace it to drive the timer's reports.
typedef int (*PROCESS_CPU_SOURCE)(double& seconds);
int own_process_cpu_seconds(double& seconds);

struct RUNTIME_STATE {
    RUNTIME_OPTIONS options{};
    RUNTIME_STATUS status{};
    APP_INIT_DATA init_data;
    bool standalone = false;       // no client: no segment, no messages
    SHMEM_SEGMENT shmem_segment;   // the attached segment (holder and handle)
    CLIENT_SHMEM* shmem = nullptr;  // its view; null in standalone mode
    RUNTIME_MUTEX mutex = nullptr;  // guards control actions and the upload list
    // Raised whenever a request is recorded in status; opened at start-up.
    WAKE_EVENT request_event;
    LOCKFILE_GUARD lockfile;
    RUNTIME_THREAD main_thread;     // the thread that started the timer
    std::atomic<uint32_t> timer_thread_id{0};

    int ticks = 0;  // timer thread only
    std::atomic<int> elapsed_ticks{0};
    std::atomic<int> running_ticks{0};
    int heartbeat_deadline = 300;  // timer thread only after start-up

    double initial_cpu_time = 0;  // set at start-up only
    std::atomic<double> last_cpu_time{0};
    std::atomic<double> checkpoint_cpu_time{0};
    // The largest CPU times the application has reported itself (current,
    // checkpoint): the timer's reports never carry less.
    std::atomic<double> app_reported_cpu_time{0};
    std::atomic<double> app_reported_checkpoint_cpu_time{0};
    std::atomic<double> fraction_done{-1.0};
    std::atomic<int> checkpoint_countdown{0};
    std::atomic<int> min_checkpoint_period{0};
    std::atomic<bool> time_to_checkpoint{false};
    std::atomic<int> critical_section_depth{0};
    std::atomic<bool> suspend_pending{false};
    std::atomic<bool> finishing{false};
    std::atomic<bool> finished{false};

    std::atomic<bool> have_new_trickle_up{false};
    std::atomic<bool> have_new_upload_file{false};
    std::atomic<bool> have_trickle_down{true};
    std::atomic<bool> network_available{true};
    std::atomic<bool> want_network{false};
    std::atomic<double> bytes_sent{0};
    std::atomic<double> bytes_received{0};

    std::atomic<void (*)()> timer_callback{nullptr};
    // Written under the mutex by the application, read under it by the timer.
    char web_graphics_url[256] = "";
    std::atomic<bool> web_graphics_url_pending{false};
    char remote_desktop_addr[256] = "";
    std::atomic<bool> remote_desktop_addr_pending{false};

    std::vector<UPLOAD_RESULT> upload_statuses;  // under the mutex

    // Written before the status flag each explains (signal handlers too).
    REQUEST_ORIGINS origins{};
    // noxta_hand_end_to_application, and the end it recorded.
    std::atomic<bool> end_to_application{false};
    std::atomic<bool> end_requested{false};
    std::atomic<int> end_status{0};

    PROCESS_CPU_SOURCE process_cpu = own_process_cpu_seconds;
    // Set by the first caller of the exit path; a second one waits for the end.
    std::atomic<bool> exiting{false};

    // Every field back to its value at load (the mutex, the lock file and
    // the request event are left as they are). For tests that start over in
    // one process.
    void reset();
};

extern RUNTIME_STATE runtime_state;

inline int32_t status_flag(const int32_t& flag) { return __atomic_load_n(&flag, __ATOMIC_RELAXED); }
inline void set_status_flag(int32_t& flag, int32_t value) { __atomic_store_n(&flag, value, __ATOMIC_RELAXED); }
inline double status_value(const double& value) {
    double out;
    __atomic_load(&value, &out, __ATOMIC_RELAXED);
    return out;
}
inline void set_status_value(double& field, double value) { __atomic_store(&field, &value, __ATOMIC_RELAXED); }

// The process's CPU seconds for reports: the CPU source, or running_ticks
// x 0.1 s when it fails.
double runtime_process_cpu_seconds();

// Records that a request has changed status (the client's, a lost client,
// a signal's): the application's wait on the request event returns.
// Async-signal safe.
inline void announce_request() { runtime_state.request_event.raise(); }

// The effective checkpoint period: the init data's checkpoint_period cut to
// whole seconds, raised to min_checkpoint_period; 0 becomes 300.
int effective_checkpoint_period();
