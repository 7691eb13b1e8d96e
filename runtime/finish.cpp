#include "runtime/finish.h"

#include <cstdio>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/own_process.h"
#include "common/process.h"
#include "runtime/log_prefix.h"
#include "runtime/runtime_state.h"

void noxta_finish(int status) {
    char prefix[256];
    runtime_state.fraction_done = 1.0;
    fprintf(stderr, "%s called noxta_finish\n", noxta_log_prefix(prefix, sizeof(prefix)));
    runtime_state.finishing = true;
    // The timer thread sends its last report during this pause.
    noxta_sleep_for(2.0);
    runtime_state.finished = true;
    if (runtime_state.options.is_main_program && status == 0) {
        FILE* f = noxta_open_file("noxta_finish_called", "w");
        if (f) fclose(f);
    }
    noxta_end_process(status);
}

int noxta_exit_temporarily(int delay, const char* reason) {
    FILE* f = noxta_open_file("noxta_temporary_exit", "w");
    if (!f) return ERR_FOPEN_FAILED;
    fprintf(f, "%d\n", delay);
    if (reason) fprintf(f, "%s\n", reason);
    fclose(f);
    noxta_end_process(0);
}

void noxta_end_process(int status) {
    if (runtime_state.options.is_main_program && runtime_state.lockfile.locked) {
        runtime_state.lockfile.release(LOCKFILE_NAME);
    }
    terminate_own_process(status);
}
