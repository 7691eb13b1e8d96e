// Win32 file-system calls of the ZIP engine. Streams come from the C runtime
// (with 'N': not inherited), status and times from the Win32 calls.
#include "zip/zip_fs_private.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

#include "common/filetime.h"

// Wraps C runtime streams and Win32 path calls behind one set of plain functions that share
// nothing but the caller's stream, errno and the thread's last error. Where a Win32 failure is to
// be explained, this mapping turns the last error into errno, as fopen does by itself. It has to
// run before another Win32 call overwrites that code. Codes without a case become EIO.
static void set_errno_from_last_error() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
}

FILE* zip_fs_open_read(const char* path) {
    return fopen(path, "rbN");
}

FILE* zip_fs_open_write(const char* path) {
    DWORD attr = GetFileAttributesA(path);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        // A link in the final place: replace it rather than write through it.
        if (!DeleteFileA(path)) {
            set_errno_from_last_error();
            return nullptr;
        }
    }
    // A link to a directory was not deleted above, because DeleteFileA removes only files.
    return fopen(path, "wbN");
}

bool zip_fs_seek(FILE* f, uint64_t offset) {
    // _fseeki64 takes a signed offset: 2^63 would turn negative in the cast.
    if (offset > (uint64_t)INT64_MAX) return false;
    return _fseeki64(f, (__int64)offset, SEEK_SET) == 0;
}

int64_t zip_fs_tell(FILE* f) {
    return (int64_t)_ftelli64(f);
}

int64_t zip_fs_size(FILE* f) {
    // The length is asked of the descriptor, which does not know of bytes still in the stream's
    // buffer.
    if (fflush(f) != 0) return -1;
    return (int64_t)_filelengthi64(_fileno(f));
}

bool zip_fs_truncate(FILE* f, uint64_t size) {
    if (fflush(f) != 0) return false;
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER to;
    to.QuadPart = (LONGLONG)size;
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        set_errno_from_last_error();
        return false;
    }
    // SetFilePointerEx moved the handle without the stream knowing; this seek brings both to the
    // new end.
    return zip_fs_seek(f, size);
}

bool zip_fs_status(const char* path, ZIP_FILE_STATUS& status) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        set_errno_from_last_error();
        return false;
    }
    bool dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = dir ? ZIP_PATH_DIRECTORY : ZIP_PATH_FILE;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. Without the cast the
    // shift would be done in 32 bits.
    status.size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    status.mtime = filetime_ticks_to_unix_seconds(
        filetime_ticks(data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime));
    // MS-DOS attributes: read-only, hidden, system, directory, archive.
    status.attributes = data.dwFileAttributes & 0x37u;
    return true;
}

ZIP_PATH_KIND zip_fs_path_kind(const char* path) {
    DWORD attr = GetFileAttributesA(path);
    if (attr == INVALID_FILE_ATTRIBUTES) return ZIP_PATH_MISSING;
    // Tested before the directory bit, since a junction carries both and would otherwise pass for
    // a plain directory.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return ZIP_PATH_LINK;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return ZIP_PATH_DIRECTORY;
    if (attr & FILE_ATTRIBUTE_DEVICE) return ZIP_PATH_OTHER;
    return ZIP_PATH_FILE;
}

bool zip_fs_make_directory(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return true;
    // Kept because the attribute query below can replace the last error; the failure reported is
    // the one from CreateDirectoryA.
    DWORD err = GetLastError();
    DWORD attr = GetFileAttributesA(path);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    SetLastError(err);
    set_errno_from_last_error();
    return false;
}

bool zip_fs_remove(const char* path) {
    return DeleteFileA(path) != 0;
}

bool zip_fs_set_mtime(const char* path, int64_t mtime) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory too.
    HANDLE h = CreateFileA(path, FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint64_t v = unix_seconds_to_filetime_ticks(mtime);
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)v;
    ft.dwHighDateTime = (DWORD)(v >> 32);
    // The null creation time leaves that time as it is.
    BOOL ok = SetFileTime(h, nullptr, &ft, &ft);
    CloseHandle(h);
    return ok != 0;
}

bool zip_fs_set_unix_mode(const char*, uint32_t) {
    return true;
}

int zip_fs_host_system() {
    return 0;
}

bool zip_fs_local_time(int64_t seconds, struct tm& out) {
    __time64_t t = (__time64_t)seconds;
    return _localtime64_s(&out, &t) == 0;
}

int64_t zip_fs_from_local_time(struct tm& local) {
    // -1 lets the runtime work out whether daylight saving applies. _mktime64 also normalizes the
    // caller's struct in place and returns -1 for a time it cannot represent.
    local.tm_isdst = -1;
    return (int64_t)_mktime64(&local);
}
