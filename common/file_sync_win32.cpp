/*
 * Empties stdio's buffer first, since FlushFileBuffers covers only what the system already has.
 */
#include "common/file_sync.h"

#include <io.h>
#include <windows.h>

bool flush_file_to_disk(FILE* f) {
    if (fflush(f) != 0) return false;
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    if (h == INVALID_HANDLE_VALUE) return false;
    return FlushFileBuffers(h) != 0;
}
