// Start-up of the runtime. Without a client link (standalone mode) it takes
// the slot's lock file and reads init_data.xml; nothing is exchanged.
#include <cstdio>
#include <cstring>

#include "common/process.h"
#include "runtime/finish.h"
#include "runtime/log_prefix.h"
#include "runtime/options.h"
#include "runtime/runtime_state.h"

RUNTIME_STATE runtime_state;
const char* const LOCKFILE_NAME = "noxta_lockfile";

static const int LOCK_WAIT_SECONDS = 35;

// Takes the lock file, waiting once for another instance to let go; a
// lock still held then asks the client to start us again later.
static void take_lock_file() {
    char prefix[256];
    int retval = runtime_state.lockfile.acquire(LOCKFILE_NAME);
    if (retval == 0) return;
    fprintf(stderr, "%s Can't acquire lockfile (%d) - waiting %ds\n", noxta_log_prefix(prefix, sizeof(prefix)),
            retval, LOCK_WAIT_SECONDS);
    noxta_sleep_for(LOCK_WAIT_SECONDS);
    retval = runtime_state.lockfile.acquire(LOCKFILE_NAME);
    if (retval == 0) return;
    char text[1024];
    fprintf(stderr, "%s Can't acquire lockfile (%d) - exiting\n", noxta_log_prefix(prefix, sizeof(prefix)), retval);
    fprintf(stderr, "%s Error: %s\n", noxta_log_prefix(prefix, sizeof(prefix)),
            windows_error_text((uint32_t)retval, text, sizeof(text)));
    noxta_exit_temporarily(600, "Waiting to acquire lock");
}

int noxta_runtime_init(const RUNTIME_OPTIONS& options) {
    runtime_state.options = options;
    memset(&runtime_state.status, 0, sizeof(runtime_state.status));
    runtime_state.fraction_done = -1.0;
    if (options.is_main_program) take_lock_file();
    read_init_data_file("init_data.xml", runtime_state.init_data);
    // No segment is attached yet: no client to talk to.
    runtime_state.standalone = true;
    runtime_state.options.watch_heartbeat = 0;
    return 0;
}

int noxta_copy_init_data(APP_INIT_DATA& data) {
    data.copy(runtime_state.init_data);
    return 0;
}
