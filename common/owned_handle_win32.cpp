/*
 * Closes a held handle before taking another; null and the invalid value are skipped.
 */
#include "common/owned_handle.h"

#include <windows.h>

bool OWNED_HANDLE::valid() const { return handle != PLATFORM_INVALID_HANDLE && handle != NULL; }

void OWNED_HANDLE::reset(PLATFORM_HANDLE h) {
    if (valid()) CloseHandle((HANDLE)handle);
    handle = h;
}
