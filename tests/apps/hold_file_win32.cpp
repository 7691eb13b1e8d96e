// Holds a file as a scanner or a backup program might, shared with no one:
//   hold_file PATH READY_PATH RELEASE_PATH
// Opens PATH for reading with share mode 0 (every other open fails with a
// sharing violation), creates READY_PATH, and closes PATH once RELEASE_PATH
// exists (or after two minutes). Exits 2 when PATH cannot be opened.
#include <windows.h>

#include <cstdio>

#include "common/wait.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: hold_file PATH READY_PATH RELEASE_PATH\n");
        return 2;
    }
    HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "hold_file: cannot open %s (%lu)\n", argv[1], GetLastError());
        return 2;
    }
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    wait_until(deadline_in(120), [&] { return GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES; }, 0.01);
    CloseHandle(held);
    return 0;
}
