// The platform half of common/files.cpp: single attempts, without retries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/platform.h"

// First open of noxta_open_file, and the shared open of each retry.
FILE* platform_open_file(const char* path, const char* mode);
FILE* platform_open_file_shared(const char* path, const char* mode);

// One rename replacing the target: 0, or the platform's error number (which
// may itself be 0 when the platform reports no reason).
int platform_rename(const char* old_path, const char* new_path);

// One delete: true on success.
bool platform_delete_file(const char* path);

// File status with 64-bit sizes. False if it cannot be read.
bool platform_file_status(const char* path, bool& is_directory, bool& is_regular,
                          double& size);

int platform_copy_file(const char* src, const char* dst);

// Modification time in whole seconds since 1970; false if unreadable.
bool platform_modification_time(const char* path, int64_t& mtime);

// The stamp of path (file_stamp); false if its status is unreadable.
struct FILE_STAMP;
bool platform_file_stamp(const char* path, FILE_STAMP& out);

// The current directory into out; false on failure.
bool platform_current_directory(char* out, size_t size);

// Starts a search of the names in directory and reads the first one (which
// may be "." or "..") into name. PLATFORM_INVALID_SEARCH when it cannot start.
PLATFORM_SEARCH_HANDLE platform_search_start(const char* directory, char* name, size_t size);

// The next name; false when there are none.
bool platform_search_next(PLATFORM_SEARCH_HANDLE search, char* name, size_t size);

void platform_search_close(PLATFORM_SEARCH_HANDLE search);

// Lock file: create or open and lock, 0 or platform error.
int platform_lock_file(const char* path, PLATFORM_HANDLE& handle);
void platform_close_handle(PLATFORM_HANDLE handle);
