// Starts diagnostics in the current directory and tells what came of it:
//   diagnostics_probe FLAGS [app] [twice]
// FLAGS is the flags word (C notation, 0x... for hexadecimal); "app" starts
// through diagnostics_start_app (DIAG_CLIENT_APP, "stdout" and "stderr"),
// otherwise diagnostics_start with the base names "stdout" and "stderr";
// "twice" starts a second time. Then it writes "after err" to standard
// error and "after out" to standard output, and the results and the
// gathered values to probe.txt, one "name=value" a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: diagnostics_probe FLAGS [app] [twice]\n");
        return 2;
    }
    uint32_t flags = (uint32_t)strtoul(argv[1], nullptr, 0);
    bool app = false, twice = false;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "app") == 0) app = true;
        if (strcmp(argv[i], "twice") == 0) twice = true;
    }
    int first = app ? diagnostics_start_app(flags) : diagnostics_start(flags, "stdout", "stderr");
    int second = 0;
    if (twice) second = app ? diagnostics_start_app(flags) : diagnostics_start(flags, "stdout", "stderr");
    fputs("after err\n", stderr);
    fputs("after out\n", stdout);
    fflush(stdout);
    FILE* f = fopen("probe.txt", "w");
    if (!f) return 1;
    fprintf(f, "start=%d\nsecond=%d\nstarted=%d\n", first, second, diagnostics_is_started());
    fprintf(f, "data_dir=%s\nsymstore=%s\nproxy_enabled=%d\nproxy=%s\ninstall_dir=%s\n", diagnostics_data_dir(),
            diagnostics_symstore(), diagnostics_proxy_enabled(), diagnostics_proxy(), diagnostics_install_dir());
    fprintf(f, "call_stacks=%u\n", (unsigned)diagnostics_has_flag(DIAG_CALL_STACKS));
    fclose(f);
    return 0;
}
