/*
 * Closes a held descriptor before taking another; descriptor 0 counts as held.
 */
#include "common/owned_handle.h"

#include <unistd.h>

bool OWNED_HANDLE::valid() const { return handle >= 0; }

void OWNED_HANDLE::reset(PLATFORM_HANDLE h) {
    if (valid()) close(handle);
    handle = h;
}
