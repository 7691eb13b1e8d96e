// Ends a program with TerminateProcess from another process, as a client or
// a task manager may end the wrapper:
//   end_after MILLISECONDS OUTPUT PROGRAM [ARGS...]
// Starts PROGRAM with ARGS in the current directory, its standard output and
// error appended to OUTPUT. If it still runs MILLISECONDS after its start,
// ends it and prints "terminated"; otherwise prints "exit" and its exit
// status. Exits 0 then, 2 on a bad command line or a failed start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/child_process.h"

// The exit code the ended program gets, which no program of this system
// ends with itself (STATUS_CONTROL_C_EXIT, as for a console closed).
const DWORD ENDED_CODE = 0xC000013A;

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: end_after MILLISECONDS OUTPUT PROGRAM [ARGS...]\n");
        return 2;
    }
    DWORD delay = (DWORD)strtoul(argv[1], nullptr, 10);
    std::vector<std::string> words(argv + 3, argv + argc);
    CHILD_PROCESS child;
    if (!child.start(words, "", argv[2])) {
        fprintf(stderr, "end_after: cannot start %s (%lu)\n", argv[3], GetLastError());
        return 2;
    }
    HANDLE process = (HANDLE)child.handle;
    if (WaitForSingleObject(process, delay) == WAIT_TIMEOUT) TerminateProcess(process, ENDED_CODE);
    // Ended, as a client sees it, only once the system says so.
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // A program that ended by itself just before the kill keeps its status.
    if (code == ENDED_CODE)
        printf("terminated\n");
    else
        printf("exit %lu\n", code);
    child.release();
    return 0;
}
