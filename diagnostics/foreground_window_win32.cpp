// The window in the foreground when the report is written, for a report
// that asks for it ("CaptureForegroundWindow"). user32 is loaded by name
// here, so that the program does not carry it for nothing.
#include <windows.h>

#include <cstring>

#include "diagnostics/crash_win32_private.h"
#include "diagnostics/diagnostics.h"

void diagnostics_capture_foreground_window(DIAG_FOREGROUND_WINDOW& w) {
    memset(&w, 0, sizeof w);
    DWORD wanted = 0;
    uint32_t type = 0, size = sizeof wanted;
    if (!diagnostics_registry_value("CaptureForegroundWindow", &type, &size, &wanted) || wanted == 0)
        return;
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (!user32) return;
    typedef HWND(WINAPI * FOREGROUND)();
    typedef DWORD(WINAPI * WINDOW_IDS)(HWND, LPDWORD);
    typedef int(WINAPI * WINDOW_TEXT)(HWND, LPSTR, int);
    FOREGROUND foreground = (FOREGROUND)(void*)GetProcAddress(user32, "GetForegroundWindow");
    WINDOW_IDS ids = (WINDOW_IDS)(void*)GetProcAddress(user32, "GetWindowThreadProcessId");
    WINDOW_TEXT text = (WINDOW_TEXT)(void*)GetProcAddress(user32, "GetWindowTextA");
    WINDOW_TEXT class_name = (WINDOW_TEXT)(void*)GetProcAddress(user32, "GetClassNameA");
    if (!foreground || !ids || !text || !class_name) return;
    w.window = foreground();
    if (!w.window) return;
    w.thread_id = ids(w.window, &w.process_id);
    // Only another process's window says something the report lacks.
    if (w.process_id != GetCurrentProcessId()) {
        text(w.window, w.text, sizeof w.text);
        class_name(w.window, w.class_name, sizeof w.class_name);
    }
}
