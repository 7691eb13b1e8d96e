/*
 * Builds the init data record for one start of the wrapper and puts it on disk. The cleared record
 * first gets the new-file settings, then whatever an existing file holds, and last the fields that
 * belong to this run, so each layer overrides the one before. The result goes to a file beside the
 * real one and is renamed over it, so a failure before the rename leaves the old file as it was.
 */
#include "client/slot_init_data.h"

#include <cstdio>
#include <cstring>

#include "client/slot_markers.h"
#include "common/error_codes.h"
#include "common/file_sync.h"
#include "common/files.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/strings.h"
#include "records/app_init_data.h"


void make_comm_obj_name(char* out, size_t size) {
    static unsigned counter = 0;
    counter++;
    double now = wall_clock_seconds();
    unsigned long long ms = (unsigned long long)(now * 1000);
    // The counter tells apart names made within one millisecond by this process. The mask keeps
    // the low 40 bits of the time, at most ten hex digits.
    snprintf(out, size, "slotctl_%d_%u_%llx", current_process_id(), counter, ms & 0xFFFFFFFFFFull);
}

bool comm_obj_name_is_stale(const std::string& comm_obj_name) {
    int pid = 0;
    char rest;
    // Both conversions must succeed: "slotctl_4312_1_18c" gives pid 4312 and rest '1', while
    // "slotctl_4312" stops after one and is not taken for a name of ours.
    if (sscanf(comm_obj_name.c_str(), "slotctl_%d_%c", &pid, &rest) != 2 || pid <= 0) return false;
    return pid != current_process_id() && !process_is_running((uint32_t)pid);
}

int prepare_slot_init_data(const std::string& slot_dir, const SLOT_SETTINGS& settings, APP_INIT_DATA& aid,
                           std::string& error, std::string* previous) {
    if (previous) previous->clear();
    std::string path = slot_path(slot_dir, INIT_DATA_NAME);
    if (!path_exists(slot_dir.c_str())) {
        error = "there is no slot directory " + slot_dir;
        return ERR_FOPEN_FAILED;
    }
    aid.free_project_preferences();
    aid.clear();
    aid.fraction_done_start = settings.fraction_done_start;
    aid.fraction_done_end = settings.fraction_done_end;
    aid.checkpoint_period = settings.checkpoint_period;
    aid.wu_cpu_time = settings.wu_cpu_time;
    if (path_exists(path.c_str())) {
        int r = read_init_data_file(path.c_str(), aid);
        if (r != 0) {
            error = path + " cannot be read as init data (" + std::to_string(r) +
                    "); correct it, or remove it and slotctl writes a new one";
            return r;
        }
        // Handed out here because the next step overwrites the name.
        if (previous) *previous = aid.comm_obj_name;
    }
    make_comm_obj_name(aid.comm_obj_name, sizeof(aid.comm_obj_name));
    aid.client_pid = settings.client_pid;
    if (!settings.project_dir.empty()) {
        // A result of the field's size or more means the path was cut; giving up here comes before
        // any file is created.
        if (copy_truncated(aid.project_dir, settings.project_dir.c_str(), sizeof(aid.project_dir)) >=
            sizeof(aid.project_dir)) {
            error = "the project directory " + settings.project_dir + " is longer than " +
                    std::to_string(sizeof(aid.project_dir) - 1) + " characters";
            return ERR_BUFFER_OVERFLOW;
        }
    }

    std::string temp = path + ".new";
    FILE* f = noxta_open_file(temp.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temp + "; is the slot directory writable?";
        return ERR_FOPEN_FAILED;
    }
    emit_init_data_file(f, aid);
    // Buffered data may fail only when it is flushed or the file is closed, so all three results
    // count before the rename.
    bool written = !ferror(f) && flush_file_to_disk(f);
    if (fclose(f) != 0) written = false;
    if (!written || noxta_rename(temp.c_str(), path.c_str()) != 0) {
        noxta_delete_file(temp.c_str());
        error = "cannot write " + path + "; is the disk full or the slot read-only?";
        return ERR_WRITE_FAILED;
    }
    return 0;
}
