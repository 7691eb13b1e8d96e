#include <windows.h>
#include <io.h>

#include <cstdio>

#include "diagnostics/crash_output_private.h"

namespace {

// The file behind standard error as last noted; null before.
HANDLE volatile report_target = nullptr;

HANDLE standard_error_file() {
    HANDLE file = (HANDLE)_get_osfhandle(_fileno(stderr));
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void write_all(HANDLE file, const char* text, DWORD length) {
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(file, text, length, &written, nullptr) || written == 0) return;
        text += written;
        length -= written;
    }
}

}  // namespace

void diagnostics_report_write(const char* text, size_t length) {
    HANDLE file = report_target ? report_target : standard_error_file();
    if (!file) return;
    // Standard error is opened for appending: end of file, as its stream would.
    if (GetFileType(file) == FILE_TYPE_DISK) SetFilePointer(file, 0, nullptr, FILE_END);
    // Line ends of a text stream: "\n" becomes "\r\n". A small buffer: a
    // thread whose stack has overflowed writes through it too.
    char out[256];
    DWORD n = 0;
    for (size_t i = 0; i < length; i++) {
        if (n + 2 > sizeof out) {
            write_all(file, out, n);
            n = 0;
        }
        if (text[i] == '\n') out[n++] = '\r';
        out[n++] = text[i];
    }
    write_all(file, out, n);
}

void diagnostics_report_target_changed() { report_target = standard_error_file(); }
