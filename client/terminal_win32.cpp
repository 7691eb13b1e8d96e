/*
 * Answers questions about the Windows console and reads keys and interrupts without blocking.
 * keys_begin has to come before read_key, which returns -1 until keys_on is set. Interrupts are
 * only counted by the handler; the program learns of them by asking interrupt_count.
 */
#include <windows.h>

#include <conio.h>
#include <cstdio>
#include <io.h>

#include "client/terminal.h"

namespace {

volatile LONG interrupts = 0;
bool keys_on = false;

BOOL WINAPI on_console_event(DWORD kind) {
    if (kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT || kind == CTRL_CLOSE_EVENT) {
        // Windows calls the handler on a thread of its own, hence the interlocked increment.
        InterlockedIncrement(&interrupts);
        return TRUE;
    }
    return FALSE;
}

bool is_console(DWORD which) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

// _isatty is also true for other character devices such as NUL, so the console mode query has to
// agree.
bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0 && is_console(STD_OUTPUT_HANDLE); }
bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0 && is_console(STD_INPUT_HANDLE); }

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
        int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

bool enable_colour_codes() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(out, &mode)) return false;
    const DWORD virtual_terminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    return SetConsoleMode(out, mode | virtual_terminal) != 0;
}

bool keys_begin() {
    keys_on = stdin_is_terminal();
    return keys_on;
}

void keys_end() { keys_on = false; }

int read_key() {
    // _getch would block without a waiting key, so _kbhit is asked first.
    if (!keys_on || !_kbhit()) return -1;
    int c = _getch();
    // Function and arrow keys come as two codes; neither is a key of ours.
    if (c == 0 || c == 0xE0) {
        _getch();
        return -1;
    }
    return c;
}

void interrupts_begin() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int interrupt_count() { return (int)interrupts; }
