// The end of the job and the runtime's one exit path.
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

namespace {

// The longest pause in which the timer hands the client its last report,
// and how often the finish looks whether the client has taken it.
const double FINISH_HANDOVER_SECONDS = 2.0;
const double FINISH_LOOK_SECONDS = 0.01;

// Waits until the timer has put the last report and the client has taken
// it, or the pause is over: a client that never takes it gets the whole
// pause, as it always did.
void hand_over_last_report(const RUNTIME& rt) {
    double give_up_at = monotonic_seconds() + FINISH_HANDOVER_SECONDS;
    for (;;) {
        if (rt.shared.finished && !rt.config.shmem->status.is_full()) return;
        double left = give_up_at - monotonic_seconds();
        if (left <= 0) return;
        noxta_sleep_for(left < FINISH_LOOK_SECONDS ? left : FINISH_LOOK_SECONDS);
    }
}

}  // namespace

void RUNTIME::finish(int status) {
    shared.fraction_done = 1.0;
    log_line(FINISH_CALLED_LINE);
    shared.finishing = true;
    // The timer thread sends its last report during the hand-over, woken
    // for it now rather than at its next second. Without a segment
    // (standalone) there is no report to wait for.
    alarm.ring();
    if (config.shmem) hand_over_last_report(*this);
    shared.finished = true;
    if (config.options.is_main_program && status == 0) {
        FILE* f = noxta_open_file(FINISH_MARKER_NAME, "w");
        if (f) fclose(f);
    }
    end_process(status);
}

int RUNTIME::exit_temporarily(int delay, const char* reason) {
    FILE* f = noxta_open_file(TEMPORARY_EXIT_MARKER_NAME, "w");
    if (!f) return ERR_FOPEN_FAILED;
    fprintf(f, "%d\n", delay);
    if (reason) fprintf(f, "%s\n", reason);
    fclose(f);
    end_process(0);
}

void RUNTIME::end_process(int status) {
    // Another thread is already on its way out: it ends the process.
    if (shared.exiting.exchange(true)) {
        for (;;) noxta_sleep_for(1.0);
    }
    if (config.options.is_main_program && lockfile.locked) {
        int retval = lockfile.release(LOCKFILE_NAME);
        if (retval) {
            char text[1024];
            log_line("Can't unlock lockfile (%d): %s\n", retval, windows_error_text((uint32_t)retval, text, sizeof(text)));
        }
    }
    if (config.options.kill_descendants_at_exit) terminate_descendants();
    diagnostics_stop();
    terminate_own_process(status);
}

void RUNTIME::release_lockfile_at_crash() {
    if (config.options.is_main_program && lockfile.locked) lockfile.release_at_crash(LOCKFILE_NAME);
}
