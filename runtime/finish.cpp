#include "runtime/finish.h"

#include <cstdio>

#include "common/log.h"
#include "common/error_codes.h"
#include "common/files.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "diagnostics/diagnostics.h"
#include "link/slot_files.h"
#include "link/wrapper_log_lines.h"
#include "runtime/runtime_state_private.h"

void noxta_finish(int status) {
    runtime_state.fraction_done = 1.0;
    log_line(FINISH_CALLED_LINE);
    runtime_state.finishing = true;
    // The timer thread sends its last report during this pause. Without a
    // segment (standalone) there is no report to wait for.
    if (runtime_state.shmem) noxta_sleep_for(2.0);
    runtime_state.finished = true;
    if (runtime_state.options.is_main_program && status == 0) {
        FILE* f = noxta_open_file(FINISH_MARKER_NAME, "w");
        if (f) fclose(f);
    }
    noxta_end_process(status);
}

int noxta_exit_temporarily(int delay, const char* reason) {
    FILE* f = noxta_open_file(TEMPORARY_EXIT_MARKER_NAME, "w");
    if (!f) return ERR_FOPEN_FAILED;
    fprintf(f, "%d\n", delay);
    if (reason) fprintf(f, "%s\n", reason);
    fclose(f);
    noxta_end_process(0);
}

void noxta_end_process(int status) {
    RUNTIME_STATE& rs = runtime_state;
    // Another thread is already on its way out: it ends the process.
    if (rs.exiting.exchange(true)) {
        for (;;) noxta_sleep_for(1.0);
    }
    if (rs.options.is_main_program && rs.lockfile.locked) {
        int retval = rs.lockfile.release(LOCKFILE_NAME);
        if (retval) {
            char text[1024];
            log_line("Can't unlock lockfile (%d): %s\n", retval, windows_error_text((uint32_t)retval, text, sizeof(text)));
        }
    }
    if (rs.options.kill_descendants_at_exit) terminate_descendants();
    diagnostics_stop();
    terminate_own_process(status);
}

void noxta_release_lockfile_at_crash() {
    RUNTIME_STATE& rs = runtime_state;
    if (rs.options.is_main_program && rs.lockfile.locked) rs.lockfile.release_at_crash(LOCKFILE_NAME);
}
