// The registry values of diagnostics, and the debugger break.
#include <windows.h>

#include "common/own_process.h"
#include "diagnostics/diagnostics_backend.h"

namespace {

const char* const DIAGNOSTICS_KEY = "SOFTWARE\\Varnholt\\NOXTA Diagnostics";
const char* const SETUP_KEY = "SOFTWARE\\Varnholt\\NOXTA Setup";

// Windows 95, 98 and ME keep the diagnostics key under the machine's root.
HKEY diagnostics_root() { return windows_95_family() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

bool platform_diagnostics_registry_value(const char* name, uint32_t* type, uint32_t* size, void* buffer) {
    HKEY key;
    if (RegOpenKeyExA(diagnostics_root(), DIAGNOSTICS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD value_type = 0, value_size = size ? (DWORD)*size : 0;
    LONG result = RegQueryValueExA(key, name, NULL, &value_type, (LPBYTE)buffer, size ? &value_size : NULL);
    RegCloseKey(key);
    if (type) *type = (uint32_t)value_type;
    if (size) *size = (uint32_t)value_size;
    return result == ERROR_SUCCESS;
}

void platform_read_install_dir(char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SETUP_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD value_size = (DWORD)size;
    DWORD type = 0;
    LONG result = RegQueryValueExA(key, "INSTALLDIR", NULL, &type, (LPBYTE)out, &value_size);
    RegCloseKey(key);
    // A value that is not text counts as missing; one stored without its
    // terminator is terminated here, or dropped when it fills the buffer.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        out[0] = 0;
    } else if (value_size < size) {
        out[value_size] = 0;
    } else if (out[size - 1] != 0) {
        out[0] = 0;
    }
}

void platform_debug_break() { DebugBreak(); }
