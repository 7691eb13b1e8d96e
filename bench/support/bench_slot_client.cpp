/*
 * Plays the client end of a slot over one shared-memory segment: make creates it and writes the
 * file that names it, serve and put then use its channels, and stop ends both mapping and name.
 */
#include "bench_slot_client.h"

#include "bench_support.h"

bool BENCH_SLOT_CLIENT::make(const std::string& slot_dir, const std::string& comm_obj_name, bool ringing) {
    name = "shm_" + comm_obj_name;
    shmem_remove_segment(name.c_str());
    bool made = ringing ? shmem_create_ringing_segment(name.c_str(), true, segment)
                        : shmem_create_segment(name.c_str(), CLIENT_SHMEM_SIZE, true, segment);
    if (!made || (ringing && !segment.bell)) return false;
    return bench_write_init_data(slot_dir + "/init_data.xml", comm_obj_name);
}

void BENCH_SLOT_CLIENT::serve() {
    if (!segment.attached()) return;
    segment.shmem()->heartbeat.put("<heartbeat/>");
    take_status();
}

void BENCH_SLOT_CLIENT::take_status() {
    char text[MESSAGE_BUFFER_SIZE];
    if (segment.attached()) segment.shmem()->status.take(text);
}

void BENCH_SLOT_CLIENT::put(const char* request) {
    while (!segment.shmem()->control.put(request)) bench_pause(0.001);
    // The request is already in the channel when the bell rings, so a woken reader finds it.
    if (segment.bell) shmem_ring(segment);
}

void BENCH_SLOT_CLIENT::drop_name() {
    if (!name.empty()) shmem_remove_segment(name.c_str());
    // An empty name makes a later call do nothing.
    name.clear();
}

void BENCH_SLOT_CLIENT::stop() {
    if (segment.attached()) shmem_detach_segment(segment);
    drop_name();
}
