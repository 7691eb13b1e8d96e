// The diagnostics registry key of the current user in the Windows tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// The diagnostics registry key of the current user, with one value set for
// the life of the record.
struct REGISTRY_VALUE {
    std::string name;
    explicit REGISTRY_VALUE(const char* value_name, DWORD value) : name(value_name) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Varnholt\\NOXTA Diagnostics", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot create the diagnostics key";
            return;
        }
        RegSetValueExA(key, name.c_str(), 0, REG_DWORD, (const BYTE*)&value, sizeof value);
        RegCloseKey(key);
    }
    ~REGISTRY_VALUE() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Varnholt\\NOXTA Diagnostics", 0, KEY_WRITE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, name.c_str());
            RegCloseKey(key);
        }
    }
};
