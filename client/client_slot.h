// One slot as a client drives it: init_data.xml and the segment for each
// start of the wrapper, the wrapper process, and the traffic on the
// channels (heartbeats, control messages, status and trickle notices).
// One thread owns a CLIENT_SLOT; none of its operations block.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "client/slot_init_data.h"
#include "client/slot_markers.h"
#include "client/status_message.h"
#include "client/wrapper_process.h"
#include "records/app_init_data.h"
#include "link/control_messages.h"
#include "link/shmem.h"

// Seconds of a clock that only goes forward (not the time of day).
double client_clock_seconds();

// One message that went through a channel during a tick.
struct CHANNEL_MESSAGE {
    bool sent;            // true: client to application
    const char* channel;  // "heartbeat", "control", "status", "trickle_up", "trickle_down"
    std::string text;
};

struct CLIENT_SLOT {
    std::string dir;                // the slot directory
    SLOT_SETTINGS settings;         // for the init data of each start
    APP_INIT_DATA init_data;        // as written for the current start
    char segment_name[SHMEM_NAME_SIZE] = "";
    SHMEM_SEGMENT segment;          // attached from start to end_link
    WRAPPER_PROCESS process;
    int starts = 0;                 // starts so far

    bool heartbeats = true;         // false: tick sends none (the client seems gone)
    double heartbeat_period = 1.0;  // seconds between heartbeats
    double next_heartbeat = 0;      // clock time of the next one
    std::deque<std::string> control_queue;       // control messages waiting for the channel
    std::deque<std::string> trickle_down_queue;  // trickle-down notices waiting for the channel

    bool has_status = false;        // a status message has come since the first start
    STATUS_REPORT last_status;
    // The highest CPU times reported since the first start (the last report,
    // sent at the finish, may carry less).
    double highest_cpu_time = 0;
    double highest_checkpoint_cpu_time = 0;
    int status_count = 0;           // status messages taken since the first start
    int trickle_up_count = 0;       // trickle-up notices taken since the first start

    CLIENT_SLOT() = default;
    // Kills a wrapper that still runs and ends the link: nothing is left.
    ~CLIENT_SLOT();
    CLIENT_SLOT(const CLIENT_SLOT&) = delete;
    CLIENT_SLOT& operator=(const CLIENT_SLOT&) = delete;

    // One start of the wrapper: deletes the markers of an earlier start,
    // writes init_data.xml with a new segment name (removing the segment of
    // the name before when the client that made it is gone), creates that segment
    // (all channels empty, with a bell), empties the queues and starts program with args
    // in the slot, its output appended to log_path. False with error saying
    // what went wrong and what to do; nothing is left running then.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& log_path,
               std::string& error);

    // The client's chores at clock time now, meant for every 100 ms: takes
    // the status and trickle-up messages, puts the first waiting control and
    // trickle-down message when its channel is free (and rings the bell for
    // it), and a heartbeat when one is due. What went through is appended
    // to passed. Nothing without a segment.
    void tick(double now, std::vector<CHANNEL_MESSAGE>& passed);

    // Queues a control message (sent by tick, in order, each as soon as the
    // application has taken the one before).
    void queue_control(const char* message) { control_queue.push_back(message); }

    // True once the wrapper has ended, with end filled (see WRAPPER_PROCESS).
    bool poll_end(WRAPPER_END& end) { return process.poll(end); }

    // After the end: detaches and removes the segment (a last status may be
    // taken by a tick before). Safe to call more than once.
    void end_link();

    // The markers the wrapper left.
    void read_markers(SLOT_MARKERS& markers) const { read_slot_markers(dir, markers); }
};
