// Writes one debug-output message the way any process of the session may,
// for the tests of the debug-message capture:
//   debug_writer SENDER
// Waits for the buffer "DBWIN_BUFFER" to be free, fills it with SENDER as the
// writer's process id (0: its own) and 4092 bytes of 'x' with no terminator,
// signals the data, and waits for a listener to take it. Exits 0 when taken,
// 1 when not within 10 seconds, 2 when no listener has the buffer.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: debug_writer SENDER\n");
        return 2;
    }
    DWORD sender = (DWORD)strtoul(argv[1], nullptr, 0);
    if (sender == 0) sender = GetCurrentProcessId();
    HANDLE free_event = OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY");
    HANDLE data_event = OpenEventA(EVENT_MODIFY_STATE, FALSE, "DBWIN_DATA_READY");
    HANDLE map = OpenFileMappingA(FILE_MAP_WRITE, FALSE, "DBWIN_BUFFER");
    char* buffer = map ? (char*)MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 4096) : nullptr;
    if (!free_event || !data_event || !buffer) {
        fprintf(stderr, "debug_writer: no listener (%lu)\n", GetLastError());
        return 2;
    }
    if (WaitForSingleObject(free_event, 10000) != WAIT_OBJECT_0) return 1;
    memcpy(buffer, &sender, sizeof sender);
    memset(buffer + sizeof sender, 'x', 4096 - sizeof sender);
    SetEvent(data_event);
    // The listener signals the buffer free again once it has taken the text.
    return WaitForSingleObject(free_event, 10000) == WAIT_OBJECT_0 ? 0 : 1;
}
