// Start-up of the runtime: diagnostics, the slot's lock file, the init data,
// the segment (or standalone mode), the time and checkpoint bookkeeping,
// the mutex and the timer thread.
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "common/error_codes.h"
#include "common/files.h"
#include "common/process.h"
#include "diagnostics/diagnostics.h"
#include "link/slot_files.h"
#include "link/wrapper_log_lines.h"
#include "runtime/options.h"
#include "runtime/timer_private.h"


// The version of the runtime interface this program was built against. Kept
// in the executable's data; nothing reads it.
extern const char noxta_api_version[];
__attribute__((used)) const char noxta_api_version[] = "API_VERSION_7.2.4";

namespace {

const int LOCK_WAIT_SECONDS = 35;
// A lock still held after the wait asks to be started again this much later.
const int LOCK_RETRY_DELAY_SECONDS = 600;

// Takes the lock file, waiting once for another instance to let go. A lock
// still held then asks the client to start us again later. If even that
// marker cannot be written, the process ends as a failed run rather than
// going on without the lock beside another wrapper.
void take_lock_file(RUNTIME& rt) {
    int retval = rt.lockfile.acquire(LOCKFILE_NAME);
    if (retval == 0) return;
    log_line(LOCK_WAIT_LINE, retval, LOCK_WAIT_SECONDS);
    noxta_sleep_for(LOCK_WAIT_SECONDS);
    retval = rt.lockfile.acquire(LOCKFILE_NAME);
    if (retval == 0) return;
    char text[1024];
    log_line(LOCK_GAVE_UP_LINE, retval);
    log_line("Error: %s\n", windows_error_text((uint32_t)retval, text, sizeof(text)));
    retval = rt.exit_temporarily(LOCK_RETRY_DELAY_SECONDS, "Waiting to acquire lock");
    log_line("Can't write %s (%d) - exiting\n", TEMPORARY_EXIT_MARKER_NAME, retval);
    rt.end_process(retval);
}

// Reads init_data.xml into the runtime's record; 0, or the failure that
// sends the runtime into standalone mode.
int read_init_data(APP_INIT_DATA& aid) {
    aid.free_project_preferences();
    aid.clear();
    aid.checkpoint_period = DEFAULT_CHECKPOINT_PERIOD;
    FILE* f = noxta_open_file(INIT_DATA_NAME, "r");
    if (!f) {
        log_line("Can't open init data file - running in standalone mode\n");
        return ERR_FOPEN_FAILED;
    }
    int retval = parse_init_data_file(f, aid);
    fclose(f);
    if (retval) {
        log_line("Can't parse init data file - running in standalone mode\n");
    }
    return retval;
}

// Attaches to the slot's segment, or sets standalone mode. A comm_obj_name
// whose segment name would have to be cut counts as no segment.
void attach_segment(RUNTIME_CONFIG& config) {
    if (config.standalone) {
        log_line("Standalone mode, so not using shared memory.\n");
        return;
    }
    char name[SHMEM_NAME_SIZE];
    SHMEM_SEGMENT segment;
    if (shmem_segment_name(config.init_data.comm_obj_name, name) && shmem_attach_segment(name, segment)) {
        config.segment = segment;
        config.shmem = segment.shmem();
        return;
    }
    log_line("Can't set up shared mem: %d. Will run in standalone mode.\n", -1);
    config.standalone = true;
}

int start_diagnostics() {
    if (diagnostics_is_started()) return 0;
    return diagnostics_start_app(DIAG_RUNTIME_FLAGS);
}

// Start-up after the options are in place.
int start_runtime(RUNTIME& rt) {
    RUNTIME_CONFIG& config = rt.config;
    RUNTIME_SHARED& shared = rt.shared;
    int retval = start_diagnostics();
    if (retval) return retval;
    // reread_received keeps its value.
    set_status_flag(shared.status.client_lost, 0);
    set_status_flag(shared.status.suspended_by_client, 0);
    set_status_flag(shared.status.quit_received, 0);
    set_status_flag(shared.status.abort_received, 0);
    if (config.options.is_main_program) take_lock_file(rt);
    if (read_init_data(config.init_data)) {
        config.standalone = true;
    } else {
        attach_segment(config);
    }
    config.initial_cpu_time = config.init_data.wu_cpu_time;
    shared.fraction_done = -1.0;
    shared.checkpoint_countdown = rt.checkpoint_period();
    shared.checkpoint_cpu_time = config.initial_cpu_time;
    shared.last_cpu_time = config.initial_cpu_time;
    if (config.standalone) config.options.watch_heartbeat = 0;
    rt.mutex_create();
    // Before the timer thread and the signal handlers can raise it; kept
    // for the life of the process, also over a repeated start-up.
    if (!rt.request_event.is_open()) rt.request_event.open();
    if (!rt.timer_started) rt.alarm.open(config.segment);
    return rt.start_timer_thread();
}

void timer_thread_body(void* runtime) { run_timer(*(RUNTIME*)runtime); }

}  // namespace

void noxta_default_options(RUNTIME_OPTIONS& options) {
    memset(&options, 0, sizeof(options));
    options.is_main_program = 1;
    options.watch_heartbeat = 1;
    options.trickle_up_enabled = 1;
    options.trickle_down_enabled = 1;
    options.handle_control_messages = 1;
    options.timer_sends_status = 1;
    options.act_on_control = 1;
}

int RUNTIME::start(const RUNTIME_OPTIONS& options) {
    config.options = options;
    return start_runtime(*this);
}

int RUNTIME::start_default() {
    int retval = start_diagnostics();
    if (retval) return retval;
    noxta_default_options(config.options);
    return start_runtime(*this);
}

int RUNTIME::start_threaded() {
    RUNTIME_OPTIONS options;
    noxta_default_options(options);
    options.suspend_all_threads = 1;
    return start(options);
}

int RUNTIME::start_timer_thread() {
    config.main_thread = runtime_current_thread();
    // A repeated start-up keeps the timer that runs: a second one would
    // count every tick twice and race the first for the channels.
    if (!timer_started.exchange(true)) {
        uint32_t id = 0;
        int error = runtime_start_thread(timer_thread_body, this, id);
        if (error) {
            timer_started = false;
            log_line("start_timer_thread(): CreateThread() failed, errno %d\n", error);
            return error;
        }
        if (id) shared.timer_thread_id = id;
    }
    if (!config.options.keep_normal_priority) runtime_lower_thread_priority(config.main_thread);
    return 0;
}

void RUNTIME::copy_init_data(APP_INIT_DATA& data) const { data.copy(config.init_data); }
