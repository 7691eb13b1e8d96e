// Starts the runtime in the current directory, tells what came of it, and
// ends the way it is asked to:
//   runtime_probe OPTIONS [WORD ...]
// OPTIONS: "wrapper" (zeros, then is_main_program, watch_heartbeat and
// handle_control_messages), "default" or "threaded". Words, in order:
//   no_main              is_main_program off (wrapper options only)
//   kill_descendants     kill_descendants_at_exit on (wrapper options only)
//   spawn PATH           start PATH (a test_child) with "sleep 120"; its
//                        process id goes to probe.txt as child_pid
//   until_quit           wait (at most 60 s) until the status shows a quit,
//                        waking on the runtime's request event; quit=1 in
//                        probe.txt when it came
//   finish N             end with noxta_finish(N)
//   temporary D [TEXT]   end with noxta_exit_temporarily(D, TEXT or none)
// Without an ending word it ends through noxta_end_process(0). Before it
// ends it writes "name=value" lines to probe.txt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/process.h"
#include "common/wake_event.h"
#include "records/app_init_data.h"
#include "runtime/control.h"
#include "runtime/finish.h"
#include "runtime/options.h"

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "wrapper";
    RUNTIME_OPTIONS options;
    memset(&options, 0, sizeof(options));
    options.is_main_program = 1;
    options.watch_heartbeat = 1;
    options.handle_control_messages = 1;
    std::vector<std::string> words(argv + (argc > 1 ? 2 : 1), argv + argc);
    for (const std::string& w : words) {
        if (w == "no_main") options.is_main_program = 0;
        if (w == "kill_descendants") options.kill_descendants_at_exit = 1;
    }
    int result;
    if (strcmp(mode, "default") == 0) {
        result = noxta_runtime_init_default();
    } else if (strcmp(mode, "threaded") == 0) {
        result = noxta_runtime_init_threaded();
    } else {
        result = noxta_runtime_init(options);
    }
    uint32_t child_pid = 0;
    for (size_t i = 0; i + 1 < words.size(); i++) {
        if (words[i] != "spawn") continue;
        CHILD_PROCESS child;
        if (!child.start({words[i + 1], "sleep", "120"})) return 1;
        child_pid = child.pid;
        child.release();
    }
    int quit = 0;
    for (const std::string& w : words) {
        if (w != "until_quit") continue;
        double give_up_at = monotonic_seconds() + 60;
        RUNTIME_STATUS status;
        while (noxta_read_status(status) == 0 && !status.quit_received && monotonic_seconds() < give_up_at) {
            wait_for_end_or_wake(PLATFORM_INVALID_HANDLE, noxta_request_event(), 1.0);
        }
        quit = status.quit_received;
    }
    APP_INIT_DATA aid;
    noxta_copy_init_data(aid);
    FILE* f = fopen("probe.txt", "w");
    if (!f) return 1;
    fprintf(f, "init=%d\nstandalone=%d\ncheckpoint_period=%g\ncomm_obj_name=%s\nchild_pid=%u\nquit=%d\n", result,
            noxta_in_standalone_mode(), aid.checkpoint_period, aid.comm_obj_name, (unsigned)child_pid, quit);
    fclose(f);
    for (size_t i = 0; i + 1 < words.size(); i++) {
        const std::string& w = words[i];
        if (w == "finish") noxta_finish(atoi(words[i + 1].c_str()));
        if (w == "temporary") {
            int delay = atoi(words[i + 1].c_str());
            const char* reason = i + 2 < words.size() ? words[i + 2].c_str() : nullptr;
            return noxta_exit_temporarily(delay, reason) == 0 ? 0 : 3;
        }
    }
    noxta_end_process(0);
}
