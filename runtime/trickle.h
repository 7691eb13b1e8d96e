// Trickle messages and file uploads: small texts for the project's server,
// files the client drops into the slot, and uploads of output files while
// the job still runs, each announced by a notice on a channel.
#pragma once

#include <cstdint>
#include <string>

// One upload outcome the client reported in a "noxta_ufs_" status file.
struct UPLOAD_RESULT {
    std::string name;  // the logical file name
    int32_t status;    // 0 for success
};
