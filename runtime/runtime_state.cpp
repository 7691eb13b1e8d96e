#include "runtime/runtime_state_private.h"

#include "common/process.h"

int own_process_cpu_seconds(double& seconds) { return process_cpu_seconds(current_process_handle(), seconds); }

double runtime_process_cpu_seconds() {
    double seconds = 0;
    if (runtime_state.process_cpu(seconds) != 0) seconds = runtime_state.running_ticks * 0.1;
    return seconds;
}

void RUNTIME_STATE::reset() {
    options = RUNTIME_OPTIONS{};
    status = RUNTIME_STATUS{};
    init_data.free_project_preferences();
    init_data.clear();
    standalone = false;
    shmem_segment = SHMEM_SEGMENT();
    shmem = nullptr;
    main_thread = RUNTIME_THREAD();
    timer_thread_id = 0;
    ticks = 0;
    elapsed_ticks = 0;
    running_ticks = 0;
    heartbeat_deadline = 300;
    initial_cpu_time = 0;
    last_cpu_time = 0;
    checkpoint_cpu_time = 0;
    app_reported_cpu_time = 0;
    app_reported_checkpoint_cpu_time = 0;
    fraction_done = -1.0;
    checkpoint_countdown = 0;
    min_checkpoint_period = 0;
    time_to_checkpoint = false;
    critical_section_depth = 0;
    suspend_pending = false;
    finishing = false;
    finished = false;
    have_new_trickle_up = false;
    have_new_upload_file = false;
    have_trickle_down = true;
    network_available = true;
    want_network = false;
    bytes_sent = 0;
    bytes_received = 0;
    timer_callback = nullptr;
    web_graphics_url[0] = 0;
    web_graphics_url_pending = false;
    remote_desktop_addr[0] = 0;
    remote_desktop_addr_pending = false;
    upload_statuses.clear();
    origins = REQUEST_ORIGINS{};
    end_to_application = false;
    end_requested = false;
    end_status = 0;
    process_cpu = own_process_cpu_seconds;
    exiting = false;
}
