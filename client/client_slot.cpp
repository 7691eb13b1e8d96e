#include "client/client_slot.h"

#include <chrono>

#include "common/process.h"


double client_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

CLIENT_SLOT::~CLIENT_SLOT() {
    if (process.running) {
        process.kill();
        WRAPPER_END end;
        process.wait(30, end);
    }
    end_link();
}

bool CLIENT_SLOT::start(const std::string& program, const std::vector<std::string>& args,
                        const std::string& log_path, std::string& error) {
    if (process.running) {
        error = "the wrapper of this slot still runs";
        return false;
    }
    end_link();
    if (clear_slot_markers(dir) != 0) {
        error = "cannot delete the marker files of an earlier start in " + dir;
        return false;
    }
    std::string previous;
    if (prepare_slot_init_data(dir, settings, init_data, error, &previous) != 0) return false;
    // A client that was killed leaves its segment behind; its name is in the
    // slot's last init_data.xml.
    char stale[SHMEM_NAME_SIZE];
    if (comm_obj_name_is_stale(previous) && shmem_segment_name(previous.c_str(), stale)) shmem_remove_segment(stale);
    if (!shmem_segment_name(init_data.comm_obj_name, segment_name)) {
        error = std::string("the segment name for ") + init_data.comm_obj_name + " is too long";
        return false;
    }
    // With a bell, which tick rings after each request: the wrapper then
    // sleeps between its seconds instead of looking every 100 ms.
    if (!shmem_create_ringing_segment(segment_name, true, segment)) {
        error = std::string("cannot create the shared-memory segment ") + segment_name;
        segment_name[0] = 0;
        return false;
    }
    control_queue.clear();
    trickle_down_queue.clear();
    next_heartbeat = 0;
    if (!process.start(program, args, dir, log_path, error)) {
        end_link();
        return false;
    }
    starts++;
    return true;
}

namespace {

// Puts the first queued message on channel when it is free, and rings the
// segment's bell for it.
void send_queued(std::deque<std::string>& queue, MESSAGE_CHANNEL& channel, const char* name,
                 const SHMEM_SEGMENT& segment, std::vector<CHANNEL_MESSAGE>& passed) {
    if (queue.empty() || !channel.put(queue.front().c_str())) return;
    shmem_ring(segment);
    passed.push_back({true, name, queue.front()});
    queue.pop_front();
}

}  // namespace

void CLIENT_SLOT::tick(double now, std::vector<CHANNEL_MESSAGE>& passed) {
    if (!segment.attached()) return;
    CLIENT_SHMEM& shmem = *segment.shmem();
    char text[MESSAGE_BUFFER_SIZE];
    if (shmem.status.take(text)) {
        STATUS_REPORT report;
        if (parse_status_message(text, report)) {
            last_status = report;
            has_status = true;
            if (report.current_cpu_time > highest_cpu_time) highest_cpu_time = report.current_cpu_time;
            if (report.checkpoint_cpu_time > highest_checkpoint_cpu_time) {
                highest_checkpoint_cpu_time = report.checkpoint_cpu_time;
            }
        }
        status_count++;
        passed.push_back({false, "status", text});
    }
    if (shmem.trickle_up.take(text)) {
        trickle_up_count++;
        passed.push_back({false, "trickle_up", text});
    }
    send_queued(control_queue, shmem.control, "control", segment, passed);
    send_queued(trickle_down_queue, shmem.trickle_down, "trickle_down", segment, passed);
    if (heartbeats && now >= next_heartbeat) {
        // A heartbeat the application has not taken yet is as good as a new
        // one. It is not rung for: the wrapper reads it within its second.
        if (shmem.heartbeat.put(HEARTBEAT_MESSAGE)) passed.push_back({true, "heartbeat", HEARTBEAT_MESSAGE});
        next_heartbeat = now + heartbeat_period;
    }
}

void CLIENT_SLOT::end_link() {
    if (segment.attached() || segment.mapping != PLATFORM_INVALID_HANDLE) shmem_detach_segment(segment);
    if (segment_name[0]) shmem_remove_segment(segment_name);
    segment_name[0] = 0;
}
