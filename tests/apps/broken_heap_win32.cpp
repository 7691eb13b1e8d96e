// Faults after the C runtime's heap is gone, for the crash-report tests:
//   broken_heap DIR
// Starts diagnostics in DIR (standard error to its stderr.txt), destroys the
// heap that malloc uses, and writes to address 0 on the main thread, where
// nothing has entered the crash report's filter before.
#include <windows.h>
#include <malloc.h>

#include <cstdio>

#include "diagnostics/diagnostics.h"

namespace {
volatile int* volatile null_pointer = nullptr;
}

int main(int argc, char** argv) {
    if (argc != 2 || !SetCurrentDirectoryA(argv[1])) {
        fprintf(stderr, "usage: broken_heap DIR\n");
        return 2;
    }
    if (diagnostics_start(DIAG_CALL_STACKS | DIAG_STDERR_TRUNCATE, "stdout", "stderr") != 0) return 2;
    HANDLE heap = (HANDLE)_get_heap_handle();
    if (!heap || heap == GetProcessHeap() || !HeapDestroy(heap)) {
        fprintf(stderr, "broken_heap: cannot destroy the C runtime's heap\n");
        return 2;
    }
    *null_pointer = 1;
    return 3;
}
