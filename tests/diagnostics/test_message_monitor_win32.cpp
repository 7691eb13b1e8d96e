// The debug-message monitor's start when nobody asked for it.
#include <windows.h>

#include <gtest/gtest.h>

#include "diagnostics/crash_win32_private.h"
#include "diagnostics/monitors.h"

namespace {

// "CaptureMessages" is set only inside the one test of the fault reports
// that needs it, which runs alone.
TEST(MessageMonitor, NotWantedWithoutCaptureMessages) {
    EXPECT_EQ(diagnostics_init_message_monitor(), 50);
    // Nothing listens: a message goes nowhere and the writer does not wait.
    OutputDebugStringA("nobody listens\n");
    EXPECT_EQ(diagnostics_stop_message_monitor(), 0);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "DBWIN_BUFFER");
    EXPECT_EQ(mapping, nullptr);
    if (mapping) CloseHandle(mapping);
}

}  // namespace
