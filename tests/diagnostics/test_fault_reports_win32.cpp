// The crash report of a faulting program on Windows (run under Wine): the
// filter's opening sections, the monitor's report, and the exception code as
// the exit code.
//
// Where Wine differs from Windows: Wine says it is Windows 7 (6.1), so the
// thread list comes from the snapshot source, and every thread reads state
// "Initialized", priorities "Normal", times 0, and all process statistics 0
// (Windows 6.1 and later show the same). Wine's dbghelp names the frames of
// mingw-built code from their DWARF data and gives file and line too;
// Windows' own dbghelp reads no DWARF and names exported functions only.
#include <windows.h>

#include <string>

#include "common/build_version.h"
#include "fault_report_support.h"
#include "registry_value_win32.h"

namespace {

using test_support::TEMP_DIR;

struct FAULT_CASE {
    const char* fault;
    uint32_t code;
    const char* reason;    // the reason line up to the address
    const char* detail;    // what follows the address
    const char* function;  // a frame of the call stack names it
};

const FAULT_CASE fault_cases[] = {
    {"write-null", 0xC0000005u, "Reason: Access Violation (0xc0000005) at address 0x",
     " write attempt to address 0x00000000\n\n", "fault_write_to_null"},
    {"read-null", 0xC0000005u, "Reason: Access Violation (0xc0000005) at address 0x",
     " read attempt to address 0x00000000\n\n", "fault_read_from_null"},
    {"divide", 0xC0000094u, "Reason: Integer Divide by Zero (0xc0000094) at address 0x", "\n\n",
     "fault_divide_by_zero"},
    {"illegal", 0xC000001Du, "Reason: Illegal Instruction (0xc000001d) at address 0x", "\n\n",
     "fault_illegal_instruction"},
    {"breakpoint", 0x80000003u, "Reason: Breakpoint Encountered (0x80000003) at address 0x", "\n\n",
     "fault_breakpoint"},
    {"overflow", 0xC00000FDu, "Reason: Stack Overflow (0xc00000fd) at address 0x", "\n\n",
     "fault_overflow_stack"},
    // abort(), and so a C++ exception nobody catches, raises the code of a
    // fatal application exit, which the name table does not hold.
    {"abort", 0x40000015u, "Reason: Unknown exception (0x40000015) at address 0x", "\n\n", "fault_abort"},
    {"throw", 0x40000015u, "Reason: Unknown exception (0x40000015) at address 0x", "\n\n",
     "fault_throw_uncaught"},
};

TEST(FaultReport, EachFaultIsReportedInSectionOrderAndEndsWithItsCode) {
    for (const FAULT_CASE& c : fault_cases) {
        SCOPED_TRACE(c.fault);
        TEMP_DIR dir;
        FAULT_RUN run = run_fault_app(dir, {"--flags", "1", c.fault});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ((uint32_t)run.status, c.code);
        EXPECT_TRUE(in_order(
            run.report,
            {"\n\nUnhandled Exception Detected...\n\n", "- Unhandled Exception Record -\n", c.reason,
             c.detail, "Engaging NOXTA Windows Runtime Debugger...\n\n", "\n\n********************\n\n\n",
             "NOXTA Windows Runtime Debugger Version 7.2.4\n\n\n", "Dump Timestamp    : ",
             std::string("\nProgram Version   : noxta wrapper ") + noxta_build_version() + "\n",
             "Loaded Library    : dbghelp.dll\n", "Debugger Engine   : ", "Symbol Search Path: ",
             "ModLoad: ", "fault_app.exe", "*** Dump of the Process Statistics: ***\n\n",
             "- I/O Operations Counters -\nRead: 0, Write: 0, Other 0\n\n",
             "- Working Set Size -\nWorkingSetSize: 0, PeakWorkingSetSize: 0, PageFaultCount: 0\n\n",
             "*** Dump of thread ID ", " (state: Initialized): ***\n\n- Information -\n",
             "Status: Base Priority: Normal, Priority: Normal, , Kernel Time: 0.000000, User Time: "
             "0.000000, Wait Time: 0.000000\n\n",
             "- Unhandled Exception Record -\n", c.reason, "- Registers -\neax=", "eip=",
             "- Callstack -\nChildEBP RetAddr  Args to Child\n", c.function,
             "\n*** Debug Message Dump ****\n\n\n",
             "*** Foreground Window Data ***\n    Window Name      : \n    Window Class     : \n"
             "    Window Process ID: 0\n    Window Thread ID : 0\n\n",
             "Exiting...\n"}));
    }
}

TEST(FaultReport, UncaughtThrowKeepsTheRuntimeLibrarysMessage) {
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "throw"});
    EXPECT_TRUE(in_order(run.report, {"std::runtime_error", "nobody catches this",
                                      "Unhandled Exception Detected..."}));
}

TEST(FaultReport, WithoutCallStacksModulesStayAndStacksGo) {
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "0", "write-null"});
    EXPECT_EQ((uint32_t)run.status, 0xC0000005u);
    EXPECT_TRUE(in_order(run.report, {"ModLoad: ", "*** Dump of thread ID ", "Exiting...\n"}));
    EXPECT_EQ(run.report.find("- Callstack -"), std::string::npos);
}

TEST(FaultReport, MonitorThreadsAreLeftOutOfTheThreadDump) {
    TEMP_DIR dir;
    // The main thread waits for the faulting one; the exception monitor runs
    // too, and is not shown.
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--thread", "write-null"});
    EXPECT_EQ((uint32_t)run.status, 0xC0000005u);
    EXPECT_EQ(count_of(run.report, "*** Dump of thread ID "), 2u) << run.report;
    EXPECT_EQ(count_of(run.report, "- Callstack -"), 2u);
    EXPECT_EQ(count_of(run.report, "- Unhandled Exception Record -"), 2u);
}

TEST(FaultReport, TwoThreadsFaultingAtOnceGiveOneReport) {
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--two-threads", "write-null"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ((uint32_t)run.status, 0xC0000005u);
    EXPECT_EQ(count_of(run.report, "Engaging NOXTA Windows Runtime Debugger..."), 1u) << run.report;
    EXPECT_EQ(count_of(run.report, "Exiting...\n"), 1u);
}

TEST(FaultReport, SignalHandlersOfTheRuntimeLibrary) {
    struct CASE {
        std::vector<std::string> words;
        uint32_t status;
        bool report;
    } cases[] = {
        // A handler is called (it ends the program here).
        {{"--segv-handler", "write-null"}, 42, false},
        // An ignored access fault is reported all the same.
        {{"--segv-ignore", "write-null"}, 0xC0000005u, true},
        // An ignored integer division would fault again for ever: reported.
        {{"--fpe-ignore", "divide"}, 0xC0000094u, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.words[0]);
        TEMP_DIR dir;
        std::vector<std::string> words = {"--flags", "1"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        FAULT_RUN run = run_fault_app(dir, words);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ((uint32_t)run.status, c.status);
        EXPECT_EQ(run.report.find("Exiting...\n") != std::string::npos, c.report) << run.report;
    }
}

TEST(FaultReport, AfterTheClientsAbortTheExitCodeIsAbortedViaGui) {
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--aborted", "breakpoint"});
    EXPECT_EQ(run.status, -197);
    EXPECT_TRUE(in_order(run.report, {"Reason: Breakpoint Encountered (0x80000003)", "Exiting...\n"}));
}

TEST(FaultReport, WithoutTheMonitorTheFilterEndsTheProcessItself) {
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--no-monitor", "write-null"});
    EXPECT_EQ((uint32_t)run.status, 0xC0000005u);
    EXPECT_TRUE(in_order(run.report, {"\n\nUnhandled Exception Detected...\n\n", "write attempt",
                                      "NOXTA Windows Runtime Debugger not configured, terminating application...\n"}));
    EXPECT_EQ(run.report.find("Engaging"), std::string::npos);
}

// The filter may run because the heap is broken: with the C runtime's heap
// destroyed, it still writes its part of the report (on a thread that has
// not been in the filter before) and the process ends with the exception's
// code. The monitor's part, which needs the heap, may end early.
TEST(FaultReport, WithTheHeapDestroyedTheFilterStillReports) {
    TEMP_DIR dir;
    CHILD_PROCESS child;
    ASSERT_TRUE(child.start({test_support::bin_path("broken_heap"), dir.path.string()}));
    int status = 0;
    ASSERT_TRUE(child.wait(120, status));
    child.release();
    EXPECT_EQ((uint32_t)status, 0xC0000005u);
    EXPECT_TRUE(in_order(test_support::read_text(dir.file("stderr.txt")),
                         {"\n\nUnhandled Exception Detected...\n\n", "- Unhandled Exception Record -\n",
                          "Reason: Access Violation (0xc0000005) at address 0x",
                          " write attempt to address 0x00000000\n\n",
                          "Engaging NOXTA Windows Runtime Debugger...\n\n"}));
}

// The registry value is the user's, seen by every process of the machine:
// while it is set, each process that starts diagnostics listens for debug
// messages too, and takes or drops some of this program's. So this test
// sets and clears it, and ctest runs it alone (tests.cmake).
TEST(FaultReport, TheFiftyMostRecentDebugMessagesOldestFirst) {
    REGISTRY_VALUE capture("CaptureMessages", 1);
    TEMP_DIR dir;
    std::vector<std::string> argv = {test_support::bin_path("debug_output"), dir.path.string(), "60"};
    CHILD_PROCESS child;
    ASSERT_TRUE(child.start(argv));
    int status = 0;
    ASSERT_TRUE(child.wait(120, status));
    child.release();
    EXPECT_EQ((uint32_t)status, 0xC0000005u);
    std::string report = test_support::read_text(dir.file("stderr.txt"));
    std::vector<std::string> expected = {"\n*** Debug Message Dump ****\n"};
    for (int i = 11; i <= 60; i++) expected.push_back("] message " + std::to_string(i) + "\n");
    expected.push_back("\n\n*** Foreground Window Data ***");
    EXPECT_TRUE(in_order(report, expected));
    EXPECT_EQ(report.find("] message 10\n"), std::string::npos);
    EXPECT_EQ(count_of(report, "] message "), 50u);
    // The message monitor runs beside the exception monitor and is left out.
    EXPECT_EQ(count_of(report, "*** Dump of thread ID "), 1u);
}

}  // namespace
