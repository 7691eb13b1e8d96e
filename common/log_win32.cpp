#include <windows.h>
#include <io.h>
#include <cstdio>

#include "common/log_backend.h"

namespace {

typedef HANDLE(WINAPI* REOPEN_FILE)(HANDLE, DWORD, DWORD, DWORD);

// ReOpenFile is there from Vista on; without it nothing can be told.
REOPEN_FILE reopen_file() {
    static REOPEN_FILE function = (REOPEN_FILE)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "ReOpenFile");
    return function;
}

}  // namespace

bool standard_error_ends_line() {
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(stderr));
    if (h == INVALID_HANDLE_VALUE || h == NULL || GetFileType(h) != FILE_TYPE_DISK || !reopen_file()) return true;
    // Standard error is open for writing only: the file is read through a
    // handle of its own.
    HANDLE r = reopen_file()(h, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (r == INVALID_HANDLE_VALUE) return true;
    char last = '\n';
    DWORD got = 0;
    LARGE_INTEGER size, at;
    if (GetFileSizeEx(r, &size) && size.QuadPart > 0) {
        at.QuadPart = size.QuadPart - 1;
        if (!SetFilePointerEx(r, at, NULL, FILE_BEGIN) || !ReadFile(r, &last, 1, &got, NULL)) got = 0;
    }
    CloseHandle(r);
    return got != 1 || last == '\n';
}
