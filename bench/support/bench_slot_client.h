// The client's side of one wrapper's slot, as the benchmarks play it: the
// slot's segment (plain, or with the bell), an init_data.xml that names it
// and this process as the client, the heartbeat and the status reports.
// One thread; the segment is detached and its name removed at the end.
#pragma once

#include <string>

#include "link/shmem.h"

struct BENCH_SLOT_CLIENT {
    std::string name;       // the segment's name while it stands; empty once dropped
    SHMEM_SEGMENT segment;

    // Creates the segment "shm_" + comm_obj_name (removing one left by an
    // earlier run) and writes slot_dir/init_data.xml; false on any failure.
    bool make(const std::string& slot_dir, const std::string& comm_obj_name, bool ringing);
    // What a client does once a second: a heartbeat, the status taken.
    void serve();
    // Takes a waiting status report, if any.
    void take_status();
    // Puts a control request, waiting while the channel is full, and rings
    // the bell of a ringing segment.
    void put(const char* request);
    // Once the wrapper has attached, the name can go: both keep their
    // mappings, and a run cut short leaves no segment behind.
    void drop_name();
    // Detaches and drops the name; nothing after it.
    void stop();
    ~BENCH_SLOT_CLIENT() { stop(); }
};
