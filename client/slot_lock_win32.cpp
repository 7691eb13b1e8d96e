// The wrapper holds the lock file open with share mode 0: any other open
// that reads it fails with a sharing violation, and Windows does not say
// who holds it.
#include <windows.h>

#include "client/slot_lock.h"

bool platform_lock_holder(const std::string& path, uint32_t& pid, std::string& name) {
    pid = 0;
    name.clear();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}
