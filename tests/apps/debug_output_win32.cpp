// Writes debug-output messages, then faults, for the crash-report tests:
//   debug_output DIR COUNT
// Starts diagnostics in DIR (standard error to its stderr.txt), writes COUNT
// messages "message <n>\n" with OutputDebugStringA, and writes to address 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "diagnostics/diagnostics.h"

namespace {
volatile int* volatile null_pointer = nullptr;
}

int main(int argc, char** argv) {
    if (argc != 3 || !SetCurrentDirectoryA(argv[1])) {
        fprintf(stderr, "usage: debug_output DIR COUNT\n");
        return 2;
    }
    if (diagnostics_start(DIAG_CALL_STACKS | DIAG_STDERR_TRUNCATE, "stdout", "stderr") != 0) return 2;
    int count = atoi(argv[2]);
    for (int i = 1; i <= count; i++) {
        char text[64];
        snprintf(text, sizeof text, "message %d\n", i);
        OutputDebugStringA(text);
    }
    *null_pointer = 1;
    return 3;
}
