// An application of the client runtime other than the wrapper: it starts the
// runtime with the default options, so that the runtime acts on the client's
// requests itself and diagnostics append standard error to stderr.txt of the
// current directory (the slot), and then
//   runtime_fault_app wait    waits for the client's request that ends it
//                             (at most 120 seconds, then exits with 3)
//   runtime_fault_app FAULT   faults on its main thread, as fault_app does
// Once the start-up has returned it writes "runtime started" to standard
// error; a start-up that fails exits with 2.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/process.h"
#include "faults.h"
#include "runtime/options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: runtime_fault_app wait|FAULT\n");
        return 2;
    }
    if (noxta_runtime_init_default() != 0) return 2;
    fputs("runtime started\n", stderr);
    if (strcmp(argv[1], "wait") == 0) {
        noxta_sleep_for(120);
        return 3;
    }
    run_fault(argv[1]);
    return 3;
}
