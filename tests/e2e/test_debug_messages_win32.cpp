// The debug-message capture of a running wrapper meets what any process of
// the session may write into the shared buffer: here a message that fills
// all 4092 bytes after the sender id and has no terminator, sent as the
// wrapper's own and as another process's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/child_process.h"
#include "tests/diagnostics/registry_value_win32.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

// "CaptureMessages" is the user's, seen by every process of the prefix:
// ctest runs this test alone (tests.cmake).
TEST(WrapperDebugMessages, AnUnterminatedMessageIsTakenAndTheJobRunsOn) {
    REGISTRY_VALUE capture("CaptureMessages", 1);
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "sent as the wrapper's own" : "sent as another process's");
        WRAPPER_SLOT slot;
        SLOT_CLIENT client(slot);
        slot.write_one_task_job("test_child", "pidfile task.pid await go");
        ASSERT_TRUE(client.start());
        // The task runs: the wrapper's diagnostics, and so its listener, started before it.
        ASSERT_GT(slot.pid_in("task.pid"), 0u);
        CHILD_PROCESS writer;
        ASSERT_TRUE(writer.start({bin_path("debug_writer"), std::to_string(own ? client.pid() : 0)}));
        int written = -1;
        ASSERT_TRUE(writer.wait(60, written));
        writer.release();
        EXPECT_EQ(written, 0) << "the wrapper did not take the message";
        slot.write("go", "");
        int status = -1;
        ASSERT_TRUE(client.wait(60, status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(slot.read("stderr.txt").find("Unhandled Exception"), std::string::npos) << slot.read("stderr.txt");
    }
}
