// Preparing a slot's init_data.xml before a start of the wrapper, as the
// client does: the values of an existing file are kept, and the fields of
// the run (the segment's name, the client's process id) are set anew.
#pragma once

#include <cstddef>
#include <string>

#include "link/slot_files.h"

struct APP_INIT_DATA;

// What a client decides for one start. The fields marked "new file" apply
// only when the slot has no init_data.xml yet.
struct SLOT_SETTINGS {
    int client_pid = 0;                // 0: the wrapper watches heartbeats instead
    std::string project_dir;           // empty: keep the file's (new file: none)
    double checkpoint_period = 60;     // new file
    double wu_cpu_time = 0;            // new file
    double fraction_done_start = 0;    // new file
    double fraction_done_end = 1;      // new file
};

// A segment name no other slot or run of this machine uses: "slotctl_", the
// process id, a counter and a time-based part, in letters, digits and '_'.
void make_comm_obj_name(char* out, size_t size);

// Reads slot_dir/init_data.xml into aid if it exists (else the cleared
// record with the new-file settings), sets a fresh comm_obj_name, the
// client_pid and a given project_dir, and writes the file through the
// records' writer (a temporary file, then a rename). 0 on success; on
// failure a code and error says what went wrong and what to do, and an
// existing file is left as it was. previous, when given, receives the
// comm_obj_name the file held before ("" for none).
int prepare_slot_init_data(const std::string& slot_dir, const SLOT_SETTINGS& settings, APP_INIT_DATA& aid,
                           std::string& error, std::string* previous = nullptr);

// True when comm_obj_name is one that make_comm_obj_name made in a process
// that no longer runs: its segment, if still there, belongs to nobody.
bool comm_obj_name_is_stale(const std::string& comm_obj_name);
