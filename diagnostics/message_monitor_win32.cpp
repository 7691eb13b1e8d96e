// The debug-message monitor: a thread that listens on the platform's
// debug-output channel ("DBWIN_BUFFER" and its two events) and keeps the 50
// most recent messages of this process for the crash report. Messages of
// other processes are handed back to their own listener.
#include <windows.h>
#include <process.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/process.h"
#include "common/strings.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/crash_win32_private.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/monitors.h"

namespace {

const int MAX_MESSAGES = 50;
const DWORD BUFFER_SIZE = 4096;
// The text after the writer's process id. Any process of the session may
// write the buffer: nothing here reads past this bound, and a text without a
// terminator ends there.
const size_t TEXT_SIZE = BUFFER_SIZE - sizeof(DWORD);

struct DIAG_MESSAGE {
    double time;                // seconds since 1970
    char text[TEXT_SIZE + 1];   // the whole text and a terminator
};

struct MESSAGE_MONITOR_STATE {
    HANDLE sync;          // hMessageMonitorSync: guards the list
    HANDLE ack, ready;    // "DBWIN_BUFFER_READY", "DBWIN_DATA_READY"
    HANDLE quit, quit_finished;
    HANDLE map;           // "DBWIN_BUFFER"
    char* buffer;         // its view: the writer's process id, then the text
    HANDLE thread;
    DIAG_MESSAGE messages[MAX_MESSAGES];  // a ring: oldest at first
    int first, count;
};
MESSAGE_MONITOR_STATE state;

void report_failure(const char* what) {
    fprintf(stderr, "diagnostics_init_message_monitor(): %s failed, GLE %d\n", what, (int)GetLastError());
}

// Security for the channel's named objects: any process of the session may
// use them as the protocol needs (wait on and signal the events, read and
// write the buffer), and only this user may do more.
struct CHANNEL_SECURITY {
    SECURITY_DESCRIPTOR descriptor;
    char acl[256];
    SECURITY_ATTRIBUTES attributes;
};

bool make_security(CHANNEL_SECURITY& s, DWORD everyone_access) {
    static char user_sid[SECURITY_MAX_SID_SIZE];
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD length = 0;
    bool ok = GetTokenInformation(token, TokenUser, user, sizeof user, &length) &&
              CopySid(sizeof user_sid, user_sid, ((TOKEN_USER*)user)->User.Sid);
    CloseHandle(token);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ok = ok && AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    ok = ok && InitializeAcl((PACL)s.acl, sizeof s.acl, ACL_REVISION) &&
         AddAccessAllowedAce((PACL)s.acl, ACL_REVISION, GENERIC_ALL, user_sid) &&
         AddAccessAllowedAce((PACL)s.acl, ACL_REVISION, everyone_access, everyone) &&
         InitializeSecurityDescriptor(&s.descriptor, SECURITY_DESCRIPTOR_REVISION) &&
         SetSecurityDescriptorDacl(&s.descriptor, TRUE, (PACL)s.acl, FALSE);
    if (everyone) FreeSid(everyone);
    s.attributes.nLength = sizeof s.attributes;
    s.attributes.lpSecurityDescriptor = &s.descriptor;
    // Not inherited: the tasks the wrapper starts have no use for them.
    s.attributes.bInheritHandle = FALSE;
    return ok;
}

// The length of the buffer's text: up to its terminator, at most TEXT_SIZE.
size_t text_length(const char* text) {
    const void* end = memchr(text, 0, TEXT_SIZE);
    return end ? (size_t)((const char*)end - text) : TEXT_SIZE;
}

void add_message(const char* text, size_t length) {
    WaitForSingleObject(state.sync, INFINITE);
    int slot = (state.first + state.count) % MAX_MESSAGES;
    if (state.count == MAX_MESSAGES)
        state.first = (state.first + 1) % MAX_MESSAGES;
    else
        state.count++;
    state.messages[slot].time = wall_clock_seconds();
    memcpy(state.messages[slot].text, text, length);
    state.messages[slot].text[length] = 0;
    ReleaseMutex(state.sync);
}

unsigned __stdcall monitor_main(void*) {
    diagnostics_register_monitor_thread();
    DWORD self = GetCurrentProcessId();
    DWORD last_sender = 0;
    static char last_text[TEXT_SIZE];
    size_t last_length = 0;
    int repeats = 0;
    Sleep(0);
    SetEvent(state.ack);
    HANDLE events[2] = {state.quit, state.ready};
    for (;;) {
        DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0 + 1) break;
        DWORD sender;
        memcpy(&sender, state.buffer, sizeof sender);
        const char* text = state.buffer + sizeof sender;
        // The writer may still change the text: its length is taken once.
        size_t length = text_length(text);
        if (sender == self) {
            add_message(text, length);
            memset(state.buffer, 0, BUFFER_SIZE);
            Sleep(0);
            SetEvent(state.ack);
            continue;
        }
        // Another listener's message: hand it back, and after five returns
        // take it off the buffer so that the writer is not kept waiting.
        if (sender == last_sender && length == last_length && memcmp(text, last_text, length) == 0) {
            if (++repeats > 4) {
                Sleep(0);
                SetEvent(state.ack);
                last_sender = 0;
                last_length = 0;
                repeats = 0;
                continue;
            }
        } else {
            last_sender = sender;
            memcpy(last_text, text, length);
            last_length = length;
            repeats = 0;
        }
        Sleep(0);
        SetEvent(state.ready);
        Sleep(100);
    }
    SetEvent(state.quit_finished);
    return 0;
}

void close_handle(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

int diagnostics_init_message_monitor() {
    state.sync = CreateMutexA(nullptr, TRUE, nullptr);
    if (!state.sync) report_failure("Creating hMessageMonitorSync");
    state.first = state.count = 0;

    DWORD capture = 0;
    uint32_t type = 0, size = sizeof capture;
    if (!diagnostics_registry_value("CaptureMessages", &type, &size, &capture)) capture = 0;
    typedef BOOL(WINAPI * IS_DEBUGGER_PRESENT)();
    IS_DEBUGGER_PRESENT debugger_present = (IS_DEBUGGER_PRESENT)(void*)GetProcAddress(
        GetModuleHandleA("kernel32.dll"), "IsDebuggerPresent");
    if (!debugger_present) {
        if (state.sync) ReleaseMutex(state.sync);
        return 0;
    }
    // A debugger takes the messages itself.
    if (debugger_present() || !state.sync || capture == 0) {
        if (state.sync) ReleaseMutex(state.sync);
        return 50;
    }

    static CHANNEL_SECURITY events_security, map_security;
    SECURITY_ATTRIBUTES* events_attributes =
        make_security(events_security, SYNCHRONIZE | EVENT_MODIFY_STATE) ? &events_security.attributes : nullptr;
    SECURITY_ATTRIBUTES* map_attributes =
        make_security(map_security, FILE_MAP_READ | FILE_MAP_WRITE) ? &map_security.attributes : nullptr;
    state.ack = CreateEventA(events_attributes, FALSE, FALSE, "DBWIN_BUFFER_READY");
    if (!state.ack) report_failure("Creating hMessageAckEvent");
    state.ready = CreateEventA(events_attributes, FALSE, FALSE, "DBWIN_DATA_READY");
    if (!state.ready) report_failure("Creating hMessageReadyEvent");
    state.quit = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!state.quit) report_failure("Creating hMessageQuitEvent");
    state.quit_finished = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!state.quit_finished) report_failure("Creating hMessageQuitFinishedEvent");
    state.map = CreateFileMappingA(INVALID_HANDLE_VALUE, map_attributes, PAGE_READWRITE, 0, BUFFER_SIZE,
                                   "DBWIN_BUFFER");
    if (!state.map) report_failure("CreateFileMapping hMessageSharedMap");
    state.buffer = state.map ? (char*)MapViewOfFile(state.map, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    if (!state.buffer) report_failure("MapViewOfFile pMessageBuffer");

    // The thread needs every one of them.
    if (state.ack && state.ready && state.quit && state.quit_finished && state.buffer) {
        state.thread = (HANDLE)_beginthreadex(nullptr, 0, monitor_main, nullptr, 0, nullptr);
        if (!state.thread) fprintf(stderr, "diagnostics_init_message_monitor(): _beginthreadex, errno %d\n", errno);
    }
    ReleaseMutex(state.sync);
    return 0;
}

int diagnostics_stop_message_monitor() {
    if (state.thread) {
        SetEvent(state.quit);
        WaitForSingleObject(state.quit_finished, INFINITE);
    }
    if (state.sync) WaitForSingleObject(state.sync, INFINITE);
    state.first = state.count = 0;
    if (state.buffer) UnmapViewOfFile(state.buffer);
    state.buffer = nullptr;
    close_handle(state.map);
    close_handle(state.ack);
    close_handle(state.ready);
    close_handle(state.quit);
    close_handle(state.quit_finished);
    close_handle(state.thread);
    if (state.sync) ReleaseMutex(state.sync);
    close_handle(state.sync);
    return 0;
}

void diagnostics_write_debug_messages() {
    diagnostics_report_text("\n*** Debug Message Dump ****\n");
    if (state.sync && WaitForSingleObject(state.sync, INFINITE) != WAIT_FAILED) {
        for (int i = 0; i < state.count; i++) {
            const DIAG_MESSAGE& m = state.messages[(state.first + i) % MAX_MESSAGES];
            diagnostics_report_printf("[%s] %s", local_time_text(m.time), m.text);
        }
        ReleaseMutex(state.sync);
    }
    diagnostics_report_text("\n\n");
}
