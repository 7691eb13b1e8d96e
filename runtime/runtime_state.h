// The runtime's process-wide state.
#pragma once

#include "common/files.h"
#include "records/app_init_data.h"
#include "runtime/control.h"
#include "runtime/options.h"

struct RUNTIME_STATE {
    RUNTIME_OPTIONS options;
    RUNTIME_STATUS status;
    APP_INIT_DATA init_data;
    bool standalone;
    LOCKFILE_GUARD lockfile;
    int critical_section_depth;
    double fraction_done;  // negative: unknown
    bool finishing;
    bool finished;
};

// Only a declaration: one source file has to define the object, and the files including this
// header then share it.
extern RUNTIME_STATE runtime_state;
