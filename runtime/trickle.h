// Trickle messages and file uploads: small texts for the project's server,
// files the client drops into the slot, and uploads of output files while
// the job still runs, each announced by a notice on a channel. The slot
// directory is the current directory. The application's threads call the
// noxta_ operations; the timer thread sends the notices and reads the
// client's upload statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One upload outcome the client reported in a "noxta_ufs_" status file.
struct UPLOAD_RESULT {
    std::string name;  // the logical file name
    int32_t status;    // 0 for success
};

// Writes "trickle_up.xml" (the variety line, then text as it is), replacing
// a message not yet collected, and raises the notice. 0; ERR_NO_OPTION
// without trickle_up_enabled; ERR_FOPEN_FAILED when the file cannot be
// created; ERR_WRITE_FAILED when text was not written whole (an empty text
// too).
int noxta_write_trickle_up(const char* variety, const char* text);

// 1 with the name of a file of the slot whose name holds "trickle_down" in
// out (size bytes counting the terminator; a longer name is cut); else 0,
// and the slot is not looked at again until the client announces a new
// trickle-down file. 0 without trickle_down_enabled.
int noxta_find_trickle_down(char* out, size_t size);

// Asks the client to upload logical_name now: creates "noxta_ufr_" +
// logical_name and raises the notice. 0, or ERR_FOPEN_FAILED.
int noxta_request_upload(const char* logical_name);

// The first status the client reported for logical_name (exact match), or
// ERR_NOT_FOUND.
int noxta_query_upload(const char* logical_name);

// On the client's "<upload_file_status/>" the timer reads every
// "noxta_ufs_" status file of the slot and appends its outcome to the
// upload list (a file that cannot be read or parsed is reported on standard
// error). Status files are neither deleted nor marked, so each notice
// appends them again.
