/*
 * Saves and reloads the job's progress as one text line, a task count and a CPU figure. A save
 * goes through a temporary file that is flushed, closed and then renamed over the checkpoint. A
 * load leaves zeros for whatever it cannot use.
 */
#include "wrapper/checkpoint.h"

#include <cmath>
#include <cstdio>

#include "common/error_codes.h"
#include "common/file_sync.h"
#include "common/files.h"
#include "runtime/status.h"

static const char* const WRAPPER_CHECKPOINT_TEMP = "wrapper_checkpoint.txt.new";

int load_wrapper_checkpoint(int& ntasks_completed, double& checkpoint_cpu) {
    ntasks_completed = 0;
    checkpoint_cpu = 0;
    FILE* f = noxta_open_file(WRAPPER_CHECKPOINT_FILE, "r");
    if (!f) return ERR_FOPEN_FAILED;
    int n;
    double cpu;
    // Both numbers must parse before either output changes: a file holding just "3" gives 0 and
    // 0.0, not 3 and 0.0.
    if (fscanf(f, "%d %lf", &n, &cpu) == 2) {
        ntasks_completed = n;
        // "nan" and "inf" read as numbers; no such figure goes on to the client.
        checkpoint_cpu = std::isfinite(cpu) && cpu > 0 ? cpu : 0.0;
    }
    fclose(f);
    return 0;
}

// Writes the temporary file to the disk and moves it over the checkpoint.
static bool write_checkpoint_file(int ntasks_completed, double checkpoint_cpu, double retry_seconds) {
    FILE* f = noxta_open_file(WRAPPER_CHECKPOINT_TEMP, "w", retry_seconds);
    if (!f) return false;
    bool ok = fprintf(f, "%d %f\n", ntasks_completed, checkpoint_cpu) > 0;
    // The call stands before "&& ok" so that the flush and the close still run after a failed
    // print.
    ok = flush_file_to_disk(f) && ok;
    ok = fclose(f) == 0 && ok;
    if (ok && noxta_rename(WRAPPER_CHECKPOINT_TEMP, WRAPPER_CHECKPOINT_FILE, retry_seconds) == 0) return true;
    noxta_delete_file(WRAPPER_CHECKPOINT_TEMP, retry_seconds);
    return false;
}

void save_wrapper_checkpoint(int ntasks_completed, double checkpoint_cpu, double retry_seconds) {
    noxta_enter_critical_section();
    // Only a checkpoint that was written is reported as done.
    if (write_checkpoint_file(ntasks_completed, checkpoint_cpu, retry_seconds)) {
        noxta_checkpoint_done();
    } else {
        noxta_leave_critical_section();
    }
}
