#include <windows.h>

#include <direct.h>
#include <share.h>
#include <sys/stat.h>

#include <string>

#include "common/filetime.h"
#include "common/files.h"
#include "common/files_backend.h"
#include "common/strings.h"

// "N": the wrapper's own files are never inherited by a task; only the
// task's standard handles are.
static std::string no_inherit(const char* mode) { return std::string(mode) + "N"; }

FILE* platform_open_file(const char* path, const char* mode) { return fopen(path, no_inherit(mode).c_str()); }

// Retries let other processes read and write the file meanwhile.
FILE* platform_open_file_shared(const char* path, const char* mode) {
    return _fsopen(path, no_inherit(mode).c_str(), _SH_DENYNO);
}

int platform_rename(const char* old_path, const char* new_path) {
    if (MoveFileExA(old_path, new_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return (int)GetLastError();
}

bool platform_delete_file(const char* path) { return DeleteFileA(path) != 0; }

bool platform_file_status(const char* path, bool& is_directory, bool& is_regular, double& size) {
    struct __stat64 st;
    if (_stat64(path, &st) != 0) return false;
    is_directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    is_regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    size = (double)st.st_size;
    return true;
}

int platform_copy_file(const char* src, const char* dst) {
    if (CopyFileA(src, dst, FALSE)) return 0;
    return (int)GetLastError();
}

bool platform_modification_time(const char* path, int64_t& mtime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    mtime = filetime_ticks_to_unix_seconds(
        filetime_ticks(data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime));
    return true;
}

bool platform_file_stamp(const char* path, FILE_STAMP& out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    out.size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    uint64_t written = filetime_ticks(data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime);
    // FILETIME ticks of 100 ns since 1601; the stamp counts from 1970.
    out.modified_ns = ((int64_t)written - (int64_t)unix_seconds_to_filetime_ticks(0)) * 100;
    // No file index without opening the file: its creation time tells a
    // file renamed over the name from the one before.
    out.file_id = filetime_ticks(data.ftCreationTime.dwLowDateTime, data.ftCreationTime.dwHighDateTime);
    out.volume_id = 0;
    return true;
}

bool platform_current_directory(char* out, size_t size) {
    return _getcwd(out, (int)size) != nullptr;
}

PLATFORM_SEARCH_HANDLE platform_search_start(const char* directory, char* name, size_t size) {
    // FindFirstFileA takes a pattern: every name in the directory.
    std::string pattern = std::string(directory) + "\\*";
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return PLATFORM_INVALID_SEARCH;
    copy_truncated(name, data.cFileName, size);
    return (PLATFORM_SEARCH_HANDLE)search;
}

bool platform_search_next(PLATFORM_SEARCH_HANDLE search, char* name, size_t size) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA((HANDLE)search, &data)) return false;
    copy_truncated(name, data.cFileName, size);
    return true;
}

void platform_search_close(PLATFORM_SEARCH_HANDLE search) { FindClose((HANDLE)search); }

// Share mode 0: no other open of the file succeeds while the handle is open.
int platform_lock_file(const char* path, PLATFORM_HANDLE& handle) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return (int)GetLastError();
    handle = h;
    return 0;
}

void platform_close_handle(PLATFORM_HANDLE handle) { CloseHandle((HANDLE)handle); }
