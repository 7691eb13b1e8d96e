// The runtime's state, split by who writes it: RUNTIME_CONFIG, fixed once
// start-up is done; the timer's own TIMER_STATE (runtime/timer.h), which
// only the timer thread touches; and RUNTIME_SHARED, what the application's
// threads, the timer thread and the signal handlers hand each other, each
// field an atomic (or read and written whole) with its writers named. A
// RUNTIME holds a configuration, the shared part and the handles; its
// operations are the noxta_ operations of the public headers over an
// explicit state. The process has one RUNTIME (runtime/process_runtime.cpp);
// tests construct their own, and a fresh one is a fresh start.
// Private to runtime/.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/files.h"
#include "common/wake_event.h"
#include "records/app_init_data.h"
#include "runtime/control.h"
#include "runtime/options.h"
#include "runtime/runtime_platform.h"
#include "link/shmem.h"
#include "runtime/trickle.h"

// The timer's tick, and the counts that the runtime's times are made of.
const int TICKS_PER_SECOND = 10;
const double TICK_SECONDS = 1.0 / TICKS_PER_SECOND;
// 30 seconds without "<heartbeat/>" lose a client whose process is unknown.
const int HEARTBEAT_TIMEOUT_TICKS = 30 * TICKS_PER_SECOND;
// The checkpoint period when neither the init data nor the application
// gives one, in seconds.
const int DEFAULT_CHECKPOINT_PERIOD = 300;

// The process CPU source: user + kernel seconds of this process, 0 or -1.
typedef int (*PROCESS_CPU_SOURCE)(double& seconds);
int own_process_cpu_seconds(double& seconds);

// Written by start-up only, on the application's thread before the timer
// thread starts; read by every thread afterwards.
struct RUNTIME_CONFIG {
    RUNTIME_OPTIONS options{};      // the application's; watch_heartbeat off in standalone mode
    APP_INIT_DATA init_data;        // init_data.xml, or the cleared record
    bool standalone = false;        // no client: no segment, no messages
    SHMEM_SEGMENT segment;          // the slot's segment as attached; empty in standalone mode
    CLIENT_SHMEM* shmem = nullptr;  // its channels; null in standalone mode
    double initial_cpu_time = 0;    // CPU seconds of earlier runs (wu_cpu_time)
    RUNTIME_THREAD main_thread;     // the thread that started the timer
    // Where reports take the process's CPU time from; tests replace it.
    PROCESS_CPU_SOURCE process_cpu = own_process_cpu_seconds;
};

// What the threads hand each other. Relaxed atomics: no field orders
// another, and each must only be read whole.
struct RUNTIME_SHARED {
    // The client's requests as the application reads them, and where they
    // came from: plain records read and written whole (status_flag and
    // kin) so that a signal handler may write them. Writers: the timer
    // thread (the channels, the client-loss check), the signal handlers
    // (POSIX: quit, suspend, resume), the end of a critical section (a
    // deferred suspend, under the mutex); start-up clears them.
    RUNTIME_STATUS status{};
    REQUEST_ORIGINS origins{};

    // Writer: the timer thread as it starts (Win32: start-up too).
    std::atomic<uint32_t> timer_thread_id{0};
    // Ticks counted while not suspended, at the start of each tick
    // (elapsed) and by the timer's loop after it (running). Writer: timer.
    std::atomic<int> elapsed_ticks{0};
    std::atomic<int> running_ticks{0};

    // CPU seconds at the last checkpoint or timer report. Writers: the
    // timer's reports, checkpoint_done; start-up sets the first.
    std::atomic<double> last_cpu_time{0};
    // At the last checkpoint. Writers: checkpoint_done; start-up.
    std::atomic<double> checkpoint_cpu_time{0};
    // The largest CPU times the application has reported itself (current,
    // checkpoint): the timer's reports never carry less. Writer:
    // report_status_full, raised by compare-and-swap from any thread.
    std::atomic<double> app_reported_cpu_time{0};
    std::atomic<double> app_reported_checkpoint_cpu_time{0};
    // Negative: unknown. Writers: the application (set_fraction, finish).
    std::atomic<double> fraction_done{-1.0};

    // Seconds to the next checkpoint: counted down by the timer once a
    // second, reloaded by checkpoint_done and set_checkpoint_floor.
    std::atomic<int> checkpoint_countdown{0};
    // Writer: the application (set_checkpoint_floor).
    std::atomic<int> min_checkpoint_period{0};
    // Raised by the timer when the countdown runs out, lowered by
    // checkpoint_done.
    std::atomic<bool> time_to_checkpoint{false};
    // Writer: the application's critical sections.
    std::atomic<int> critical_section_depth{0};
    // A suspend that came inside a critical section, under the mutex:
    // raised by the timer, lowered by a resume or the section's end.
    std::atomic<bool> suspend_pending{false};

    // Raised by finish.
    std::atomic<bool> finishing{false};
    // Raised by the timer once its last report is out, or by finish after
    // its pause: the timer does nothing more.
    std::atomic<bool> finished{false};
    // Writer: the application (hand_end_to_application).
    std::atomic<bool> end_to_application{false};
    // The end a critical section recorded for the application, with its
    // status. Writer: the end of a critical section.
    std::atomic<bool> end_requested{false};
    std::atomic<int> end_status{0};
    // Raised by the first caller of the exit path.
    std::atomic<bool> exiting{false};

    // Writers: the application (request_network, release_network,
    // set_bytes); network_available is raised again by the client's notice
    // (timer).
    std::atomic<bool> network_available{true};
    std::atomic<bool> want_network{false};
    std::atomic<double> bytes_sent{0};
    std::atomic<double> bytes_received{0};

    // Raised by the application when it writes a trickle-up file or an
    // upload request, lowered by the timer once the notice is out.
    std::atomic<bool> have_new_trickle_up{false};
    std::atomic<bool> have_new_upload_file{false};
    // Raised by the client's notice (timer), lowered by a look of the
    // application that found no trickle-down file.
    std::atomic<bool> have_trickle_down{true};

    // Writer: the application (set_timer_callback).
    std::atomic<void (*)()> timer_callback{nullptr};
    // The texts for the client: written under the mutex by the
    // application, read under it by the timer. The pending flags: raised by
    // the application, lowered by the timer once the text is sent.
    char web_graphics_url[256] = "";
    std::atomic<bool> web_graphics_url_pending{false};
    char remote_desktop_addr[256] = "";
    std::atomic<bool> remote_desktop_addr_pending{false};
    // Appended by the timer, searched by the application, under the mutex.
    std::vector<UPLOAD_RESULT> upload_statuses;
};

// Reads and writes of the status records' fields, each whole.
inline int32_t status_flag(const int32_t& flag) { return __atomic_load_n(&flag, __ATOMIC_RELAXED); }
inline void set_status_flag(int32_t& flag, int32_t value) { __atomic_store_n(&flag, value, __ATOMIC_RELAXED); }
inline double status_value(const double& value) {
    double out;
    __atomic_load(&value, &out, __ATOMIC_RELAXED);
    return out;
}
inline void set_status_value(double& field, double value) { __atomic_store(&field, &value, __ATOMIC_RELAXED); }

// One runtime: its state and the operations behind the noxta_ ones, which
// the public headers describe (runtime/options.h, control.h, status.h,
// trickle.h, finish.h). Each operation runs on the thread its noxta_ form
// names. Never copied: the timer thread and the signal handlers hold its
// address.
struct RUNTIME {
    RUNTIME_CONFIG config;
    RUNTIME_SHARED shared;
    // Made by start-up, replaced by mutex_create: guards the control
    // actions, the graphics texts and the upload list.
    std::atomic<RUNTIME_MUTEX> mutex{nullptr};
    // Raised whenever a request is recorded in the status; opened by
    // start-up and kept for the life of the process.
    WAKE_EVENT request_event;
    // Where the timer sleeps, with the segment's bell when the client
    // rings; opened by start-up once the segment is attached.
    TIMER_ALARM alarm;
    // Taken by start-up, released by the exit path.
    LOCKFILE_GUARD lockfile;
    // Raised by the first start of the timer thread: one timer per runtime.
    std::atomic<bool> timer_started{false};

    RUNTIME() = default;
    RUNTIME(const RUNTIME&) = delete;
    RUNTIME& operator=(const RUNTIME&) = delete;

    // Start-up (runtime_init.cpp).
    int start(const RUNTIME_OPTIONS& options);
    int start_default();
    int start_threaded();
    int start_timer_thread();
    void copy_init_data(APP_INIT_DATA& data) const;
    bool in_standalone_mode() const { return config.standalone; }

    // Requests and the control side (control.cpp, signals_*.cpp).
    void read_status(RUNTIME_STATUS& out) const;
    void read_request_origins(REQUEST_ORIGINS& out) const;
    void set_timer_callback(void (*callback)());
    void offer_graphics_url(const char* url);
    void offer_desktop_addr(const char* addr);
    void mutex_create();
    void mutex_lock() const;
    void mutex_unlock() const;
    void record_signal_requests();
    // Wakes the application's wait on the request event. Signal-safe.
    void announce_request() const { request_event.raise(); }
    // Suspends (resume false) or resumes the application's threads: every
    // thread but the timer's with suspend_all_threads, else main_thread.
    void suspend_application_threads(bool resume) const;

    // Status and checkpoints (status.cpp).
    int report_status(double cpu_time, double checkpoint_cpu_time, double fraction_done) {
        return report_status_full(cpu_time, checkpoint_cpu_time, fraction_done, 0, 0, 0);
    }
    int report_status_full(double cpu_time, double checkpoint_cpu_time, double fraction_done, int other_pid,
                           double bytes_sent, double bytes_received);
    void set_fraction(double fraction) { shared.fraction_done = fraction; }
    double fraction() const { return shared.fraction_done; }
    void enter_critical_section() { shared.critical_section_depth++; }
    void leave_critical_section();
    void hand_end_to_application(bool on) { shared.end_to_application = on; }
    bool end_requested(int& status) const;
    int checkpoint_due();
    int checkpoint_done();
    // The effective checkpoint period: the init data's checkpoint_period
    // cut to whole seconds, raised to min_checkpoint_period; 0 becomes
    // DEFAULT_CHECKPOINT_PERIOD.
    int checkpoint_period() const;
    void set_checkpoint_floor(int seconds);
    double elapsed_seconds() const { return shared.elapsed_ticks * TICK_SECONDS; }
    double reported_cpu_time() const { return shared.last_cpu_time; }
    void set_bytes(double sent, double received);
    void request_network();
    bool network_pending() const { return !shared.network_available; }
    void release_network() { shared.want_network = false; }
    // The process's CPU seconds for reports: the CPU source, or
    // running_ticks x TICK_SECONDS when it fails.
    double process_cpu_seconds() const;

    // Trickle messages and uploads (trickle.cpp).
    int write_trickle_up(const char* variety, const char* text);
    int find_trickle_down(char* out, size_t size);
    int request_upload(const char* logical_name);
    int query_upload(const char* logical_name) const;
    void handle_upload_file_status();

    // The ends (finish.cpp).
    [[noreturn]] void finish(int status);
    int exit_temporarily(int delay, const char* reason);
    [[noreturn]] void end_process(int status);
    void release_lockfile_at_crash();
};
