// Handle types of the two platforms. The only header of the shared code that
// looks at the platform; everything else is platform-free.
#pragma once

#include <cstdint>

#ifdef _WIN32
// A Win32 HANDLE, kept as an opaque pointer so that no shared header needs
// windows.h.
typedef void* PLATFORM_HANDLE;
#define PLATFORM_INVALID_HANDLE ((PLATFORM_HANDLE)(intptr_t)-1)
#define PLATFORM_IS_WIN32 1
#else
// A POSIX file descriptor or process id.
typedef int PLATFORM_HANDLE;
#define PLATFORM_INVALID_HANDLE (-1)
#define PLATFORM_IS_WIN32 0
#endif

// An open directory search: a FindFirstFileA handle on Win32, a DIR* on
// POSIX. PLATFORM_INVALID_SEARCH (-1) when no search is open.
typedef void* PLATFORM_SEARCH_HANDLE;
#define PLATFORM_INVALID_SEARCH ((PLATFORM_SEARCH_HANDLE)(intptr_t)-1)
