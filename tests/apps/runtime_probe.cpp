// Starts the runtime in the current directory and tells what came of it:
//   runtime_probe wrapper|default|threaded
// with the wrapper's options (zeros, then is_main_program, watch_heartbeat
// and handle_control_messages), the defaults, or the defaults with
// suspend_all_threads. Writes "name=value" lines to probe.txt, then ends
// through the runtime's exit path with status 0.
#include <cstdio>
#include <cstring>

#include "records/app_init_data.h"
#include "runtime/finish.h"
#include "runtime/options.h"

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "wrapper";
    int result;
    if (strcmp(mode, "default") == 0) {
        result = noxta_runtime_init_default();
    } else if (strcmp(mode, "threaded") == 0) {
        result = noxta_runtime_init_threaded();
    } else {
        RUNTIME_OPTIONS options;
        memset(&options, 0, sizeof(options));
        options.is_main_program = 1;
        options.watch_heartbeat = 1;
        options.handle_control_messages = 1;
        result = noxta_runtime_init(options);
    }
    APP_INIT_DATA aid;
    noxta_copy_init_data(aid);
    FILE* f = fopen("probe.txt", "w");
    if (!f) return 1;
    fprintf(f, "init=%d\nstandalone=%d\ncheckpoint_period=%g\ncomm_obj_name=%s\n", result,
            noxta_in_standalone_mode(), aid.checkpoint_period, aid.comm_obj_name);
    fclose(f);
    noxta_end_process(0);
}
