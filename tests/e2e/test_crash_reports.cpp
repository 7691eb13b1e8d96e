// The crash report of a whole program under a client: an application that
// starts the runtime with the default options (tests/apps/runtime_fault_app)
// in a slot whose segment the test made. A fault leaves its report in the
// slot's stderr.txt and ends with the fault's status; the client's abort,
// which the runtime acts on itself, breaks into the report and ends with
// -197.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "common/platform.h"
#include "tests/diagnostics/fault_report_support.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

const char* const EARLIER_RUN = "a line of an earlier run\n";
const char* const DATA_DIR = "/var/lib/noxta_client";

// The slot with its stderr.txt from an earlier run, and the client's data
// directory in init_data.xml (which the client's start keeps), which the
// report's header shows.
struct RUNTIME_APP_SLOT {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client;
    RUNTIME_APP_SLOT() : client(slot) {
        slot.write("stderr.txt", EARLIER_RUN);
        slot.write("init_data.xml", std::string("<app_init_data>\n<noxta_dir>") + DATA_DIR + "</noxta_dir>\n</app_init_data>\n");
    }
    bool start(const std::string& action) { return client.start({action}, "runtime_fault_app"); }
    // The program's exit status, or -9999 when it has not ended in two minutes.
    int wait_for_end() {
        int status;
        return client.wait(120, status) ? status : -9999;
    }
    std::string report() const { return slot.read("stderr.txt"); }
};

struct FAULT_CASE {
    const char* fault;
    uint32_t win32_code;
    int posix_signal;
    const char* win32_reason;
    const char* posix_reason;
    const char* function;
};

const FAULT_CASE fault_cases[] = {
    {"write-null", 0xC0000005u, SIGSEGV, "Reason: Access Violation (0xc0000005) at address 0x",
     "Reason: Segmentation fault (SIGSEGV: address not mapped to object) at address 0x", "fault_write_to_null"},
    {"divide", 0xC0000094u, SIGFPE, "Reason: Integer Divide by Zero (0xc0000094) at address 0x",
     "Reason: Floating-point exception (SIGFPE: integer divide by zero) at address 0x", "fault_divide_by_zero"},
    {"throw", 0x40000015u, SIGABRT, "Reason: Unknown exception (0x40000015) at address 0x",
     "Reason: Aborted (SIGABRT: sent by tkill or raise) at address 0x", "fault_throw_uncaught"},
};

}  // namespace

TEST(CrashReport, AFaultAfterTheRuntimesStartIsReportedInStderrTxtAndEndsWithItsStatus) {
    SKIP_UNDER_SANITIZERS();
    for (const FAULT_CASE& c : fault_cases) {
        SCOPED_TRACE(c.fault);
        RUNTIME_APP_SLOT app;
        ASSERT_TRUE(app.start(c.fault));
        int status = app.wait_for_end();
        EXPECT_EQ(status, PLATFORM_IS_WIN32 ? (int)c.win32_code : 128 + c.posix_signal);
        // Appended to the earlier run's lines, as the runtime's start-up
        // sends standard error.
        std::string report = app.report();
        EXPECT_EQ(report.rfind(EARLIER_RUN, 0), 0u) << report;
        EXPECT_TRUE(in_order(report, {"runtime started\n", "\n\nUnhandled Exception Detected...\n\n",
                                      PLATFORM_IS_WIN32 ? c.win32_reason : c.posix_reason,
                                      std::string("Data Directory    : ") + DATA_DIR + "\n", "- Callstack -\n",
                                      c.function, "Exiting...\n"}));
    }
}

TEST(CrashReport, TheClientsAbortBreaksIntoTheReportAndEndsWithAbortedViaGui) {
    struct CASE {
        const char* request;
        int status;
        bool report;
    } cases[] = {
        {"<abort/>", seen_exit_status(-197), true},
        // A quit ends the program at once, without a report.
        {"<quit/>", 0, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.request);
        RUNTIME_APP_SLOT app;
        ASSERT_TRUE(app.start("wait"));
        ASSERT_TRUE(wait_for([&] { return app.report().find("runtime started\n") != std::string::npos; }));
        ASSERT_TRUE(app.client.send(c.request));
        EXPECT_EQ(app.wait_for_end(), c.status);
        std::string report = app.report();
        if (c.report) {
            EXPECT_TRUE(in_order(report, {"runtime started\n", "\n\nUnhandled Exception Detected...\n\n",
                                          "Reason: Breakpoint Encountered (", "- Callstack -\n", "Exiting...\n"}));
            // The timer thread breaks in while it handles the control
            // channel. Under Wine the walk from the break in ntdll, which
            // has no unwind data there, follows the frame-pointer chain,
            // and the runtime's frames, built without frame pointers, are
            // not on it.
            if (!PLATFORM_IS_WIN32) {
                EXPECT_TRUE(in_order(report, {"- Callstack -\n", "handle_control_channel"}));
            }
        } else {
            EXPECT_EQ(report.find("Unhandled Exception Detected"), std::string::npos) << report;
        }
    }
}
