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
#include "runtime/finish.h"
#include "runtime/options.h"
#include "runtime/runtime_state_private.h"
#include "runtime/timer.h"

RUNTIME_STATE runtime_state;

// The version of the runtime interface this program was built against. Kept
// in the executable's data; nothing reads it.
extern const char noxta_api_version[];
__attribute__((used)) const char noxta_api_version[] = "API_VERSION_7.2.4";

namespace {

const int LOCK_WAIT_SECONDS = 35;
const uint32_t RUNTIME_DIAGNOSTICS_FLAGS = 0x227;

// Takes the lock file, waiting once for another instance to let go. A lock
// still held then asks the client to start us again later. If even that
// marker cannot be written, the process ends as a failed run rather than
// going on without the lock beside another wrapper.
void take_lock_file() {
    int retval = runtime_state.lockfile.acquire(LOCKFILE_NAME);
    if (retval == 0) return;
    log_line(LOCK_WAIT_LINE, retval, LOCK_WAIT_SECONDS);
    noxta_sleep_for(LOCK_WAIT_SECONDS);
    retval = runtime_state.lockfile.acquire(LOCKFILE_NAME);
    if (retval == 0) return;
    char text[1024];
    log_line(LOCK_GAVE_UP_LINE, retval);
    log_line("Error: %s\n", windows_error_text((uint32_t)retval, text, sizeof(text)));
    retval = noxta_exit_temporarily(600, "Waiting to acquire lock");
    log_line("Can't write %s (%d) - exiting\n", TEMPORARY_EXIT_MARKER_NAME, retval);
    noxta_end_process(retval);
}

// Reads init_data.xml into the runtime's record; 0, or the failure that
// sends the runtime into standalone mode.
int read_init_data() {
    APP_INIT_DATA& aid = runtime_state.init_data;
    aid.free_project_preferences();
    aid.clear();
    aid.checkpoint_period = 300.0;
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
void attach_segment() {
    if (runtime_state.standalone) {
        log_line("Standalone mode, so not using shared memory.\n");
        return;
    }
    char name[SHMEM_NAME_SIZE];
    SHMEM_SEGMENT segment;
    if (shmem_segment_name(runtime_state.init_data.comm_obj_name, name) && shmem_attach_segment(name, segment)) {
        runtime_state.shmem_segment = segment;
        runtime_state.shmem = segment.shmem();
        return;
    }
    log_line("Can't set up shared mem: %d. Will run in standalone mode.\n", -1);
    runtime_state.standalone = true;
}

int start_diagnostics() {
    if (diagnostics_is_started()) return 0;
    return diagnostics_start_app(RUNTIME_DIAGNOSTICS_FLAGS);
}

// Start-up after the options are in place.
int start_runtime() {
    RUNTIME_STATE& rs = runtime_state;
    int retval = start_diagnostics();
    if (retval) return retval;
    // reread_received keeps its value.
    set_status_flag(rs.status.client_lost, 0);
    set_status_flag(rs.status.suspended_by_client, 0);
    set_status_flag(rs.status.quit_received, 0);
    set_status_flag(rs.status.abort_received, 0);
    if (rs.options.is_main_program) take_lock_file();
    if (read_init_data()) {
        rs.standalone = true;
    } else {
        attach_segment();
    }
    rs.initial_cpu_time = rs.init_data.wu_cpu_time;
    rs.fraction_done = -1.0;
    rs.checkpoint_countdown = effective_checkpoint_period();
    rs.checkpoint_cpu_time = rs.initial_cpu_time;
    rs.last_cpu_time = rs.initial_cpu_time;
    if (rs.standalone) rs.options.watch_heartbeat = 0;
    rs.heartbeat_deadline = rs.ticks + 300;
    rs.mutex = runtime_mutex_create();
    // Before the timer thread and the signal handlers can raise it; kept
    // for the life of the process, also over a repeated start-up.
    if (!rs.request_event.is_open()) rs.request_event.open();
    return start_timer_thread();
}

}  // namespace

int effective_checkpoint_period() {
    double period = runtime_state.init_data.checkpoint_period;
    // Cut to whole seconds; a value out of int's range counts as none.
    int seconds = period >= 0 && period < 2147483647.0 ? (int)period : 0;
    if (runtime_state.min_checkpoint_period > seconds) seconds = runtime_state.min_checkpoint_period;
    return seconds == 0 ? 300 : seconds;
}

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

int noxta_runtime_init(const RUNTIME_OPTIONS& options) {
    runtime_state.options = options;
    return start_runtime();
}

int noxta_runtime_init_default() {
    int retval = start_diagnostics();
    if (retval) return retval;
    noxta_default_options(runtime_state.options);
    return start_runtime();
}

int noxta_runtime_init_threaded() {
    RUNTIME_OPTIONS options;
    noxta_default_options(options);
    options.suspend_all_threads = 1;
    return noxta_runtime_init(options);
}

int noxta_copy_init_data(APP_INIT_DATA& data) {
    data.copy(runtime_state.init_data);
    return 0;
}

int noxta_in_standalone_mode() { return runtime_state.standalone ? 1 : 0; }
