/*
 * Runs the console through the Win32 API, with keys and interrupts arriving on other threads. The
 * first keys_switch_on starts a reader thread that fills a ring under a lock, and keys_take
 * empties it from the main thread. The thread outlives keys_switch_off and is used again by the
 * next keys_switch_on. Console events are counted with interlocked operations, and colour codes
 * become attribute calls between pieces of text.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <io.h>

#include "slotctl/terminal.h"
#include "slotctl/terminal_backend.h"

namespace {

volatile LONG interrupts = 0;
// -1 means no event yet, since CTRL_C_EVENT is itself 0.
volatile LONG first_event = -1;

BOOL WINAPI on_console_event(DWORD kind) {
    if (kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT || kind == CTRL_CLOSE_EVENT) {
        // Stores the kind only while the value is still -1, so later events leave the first one in
        // place.
        InterlockedCompareExchange(&first_event, (LONG)kind, -1);
        InterlockedIncrement(&interrupts);
        // For Ctrl-C and Ctrl-Break, TRUE keeps the default handler from ending the process.
        return TRUE;
    }
    return FALSE;
}

bool is_console(DWORD which) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Keys pressed, as a reader thread takes them from the console. The thread
// waits in ReadConsoleInputA: a console that is polled alone (_kbhit, a
// count of input events) sees no key under Wine, whose console reads its
// terminal only while a read is pending.
struct KEY_QUEUE {
    CRITICAL_SECTION lock;
    unsigned char keys[64];
    size_t first = 0, count = 0;
    bool on = false;     // keys_begin .. keys_end: keep what is pressed
    bool reading = false;  // the reader thread runs
    DWORD saved_mode = 0;
};

KEY_QUEUE queue;

DWORD WINAPI read_keys(void*) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(in, &record, 1, &got)) return 0;
        // Releases of keys, mouse and window events are skipped, so a press counts once; a held
        // key repeats as further presses.
        if (got != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        unsigned char c = (unsigned char)record.Event.KeyEvent.uChar.AsciiChar;
        if (c == 0) continue;  // function and arrow keys; none is a key of ours
        EnterCriticalSection(&queue.lock);
        // Keys pressed while off, or while 64 already wait, are dropped; the oldest are kept.
        if (queue.on && queue.count < sizeof(queue.keys)) {
            // The free slot follows the last waiting key and wraps: first 60 and count 10 give
            // slot 70 % 64 = 6.
            queue.keys[(queue.first + queue.count) % sizeof(queue.keys)] = c;
            queue.count++;
        }
        LeaveCriticalSection(&queue.lock);
    }
}

// The console's colours when slotctl began, and the one of each code.
WORD default_attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

WORD attributes_of(int code) {
    // Keeps the background bits, so only the text changes colour: with default 0x17, code 31 gives
    // 0x10 | 0x04 | 0x08 = 0x1C.
    WORD background = default_attributes & 0xF0;
    switch (code) {
        case 31: return background | FOREGROUND_RED | FOREGROUND_INTENSITY;
        case 32: return background | FOREGROUND_GREEN | FOREGROUND_INTENSITY;
        case 33: return background | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY;
        case 36: return background | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;
        default: return default_attributes;
    }
}

}  // namespace

bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0 && is_console(STD_OUTPUT_HANDLE); }
bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0 && is_console(STD_INPUT_HANDLE); }

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        // Both edges are inclusive: 0 to 119 is 120 columns. The window is measured, not the
        // buffer, which may be wider.
        int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

bool enable_colour_codes() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return false;
    // Must run before the first colour is set, or a reset would return to that colour instead of
    // the original one.
    default_attributes = info.wAttributes;
    return true;
}

void write_terminal(const char* text, size_t size) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    size_t start, length;
    int code;
    while (find_colour_code(text, size, start, length, code)) {
        fwrite(text, 1, start, stdout);
        // The attribute applies to what reaches the console afterwards, so text still buffered
        // must go out first or it would take the new colour.
        fflush(stdout);
        SetConsoleTextAttribute(out, attributes_of(code));
        text += start + length;
        size -= start + length;
    }
    fwrite(text, 1, size, stdout);
}

bool keys_switch_on() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(in, &queue.saved_mode)) return false;
    // Keys one by one, no echo; Ctrl-C stays a console event.
    if (!SetConsoleMode(in, ENABLE_PROCESSED_INPUT)) return false;
    if (!queue.reading) {
        // The lock must exist before the thread that enters it, and is set up once, as the thread
        // goes on using it.
        InitializeCriticalSection(&queue.lock);
        HANDLE thread = CreateThread(nullptr, 0, read_keys, nullptr, 0, nullptr);
        if (!thread) {
            // Undoes mode and lock, so a later call can start afresh.
            SetConsoleMode(in, queue.saved_mode);
            DeleteCriticalSection(&queue.lock);
            return false;
        }
        // Gives up only the handle; the thread runs on.
        CloseHandle(thread);
        queue.reading = true;
    }
    EnterCriticalSection(&queue.lock);
    queue.on = true;
    LeaveCriticalSection(&queue.lock);
    return true;
}

void keys_switch_off() {
    EnterCriticalSection(&queue.lock);
    queue.on = false;
    // Drops keys not yet taken, so they don't turn up after the next keys_switch_on. first may
    // stay where it is, as an empty ring can start at any slot.
    queue.count = 0;
    LeaveCriticalSection(&queue.lock);
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), queue.saved_mode);
}

int keys_take() {
    int key = -1;
    EnterCriticalSection(&queue.lock);
    if (queue.count > 0) {
        key = queue.keys[queue.first];
        queue.first = (queue.first + 1) % sizeof(queue.keys);
        queue.count--;
    }
    LeaveCriticalSection(&queue.lock);
    return key;
}

void interrupts_begin() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int interrupt_count() { return (int)interrupts; }

const char* interrupt_name() {
    switch (first_event) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        case CTRL_CLOSE_EVENT: return "the console's closing";
        default: return "";
    }
}

// All three kinds of event give 130, the console's closing included.
int interrupt_exit_status() { return first_event == -1 ? 0 : 130; }
