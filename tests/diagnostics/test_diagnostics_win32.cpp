// A value of the diagnostics registry key is read where the key has it.
#include <gtest/gtest.h>

#include <windows.h>

#include "diagnostics/diagnostics.h"

namespace {

const char* const KEY = "SOFTWARE\\Varnholt\\NOXTA Diagnostics";
// A name of this test's own: other tests set the key's real values.
const char* const VALUE = "NoxtaTestRegistryValue";

}  // namespace

TEST(DiagnosticsWin32, RegistryValueOfTheDiagnosticsKey) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD stored = 5;
    RegSetValueExA(key, VALUE, 0, REG_DWORD, (const BYTE*)&stored, sizeof stored);
    uint32_t type = 0, size = sizeof(uint32_t), value = 0;
    EXPECT_EQ(diagnostics_registry_value(VALUE, &type, &size, &value), 1);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(type, (uint32_t)REG_DWORD);
    EXPECT_EQ(size, 4u);
    RegDeleteValueA(key, VALUE);
    RegCloseKey(key);
    EXPECT_EQ(diagnostics_registry_value(VALUE, &type, &size, &value), 0);
}
