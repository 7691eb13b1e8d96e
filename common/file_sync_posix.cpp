/*
 * Empties stdio's buffer first, since fsync covers only what the kernel has.
 */
#include "common/file_sync.h"

#include <unistd.h>

bool flush_file_to_disk(FILE* f) {
    if (fflush(f) != 0) return false;
    return fsync(fileno(f)) == 0;
}
