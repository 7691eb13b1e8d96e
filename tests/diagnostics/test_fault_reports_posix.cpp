// The crash report of a faulting program on POSIX: fatal signals reported
// on standard error, then the signal's own end.
#include <csignal>
#include <string>

#include "common/build_version.h"
#include "fault_report_support.h"

namespace {

using test_support::TEMP_DIR;

// One way to fault and what the report must say about it. reason stops at 0x because the address
// is not fixed; in_order then finds detail further on, past the digits.
struct FAULT_CASE {
    const char* fault;
    int signal_number;
    const char* reason;    // the reason line from its start, up to the address
    const char* detail;    // what follows the address on the reason line
    const char* function;  // a frame of the call stack names it
};

// An uncaught throw ends in an abort, so abort and throw share their reason and only the function
// in the call stack tells them apart. The overflow entry leaves the meaning of the code, the
// access kind and the address open.
const FAULT_CASE fault_cases[] = {
    {"write-null", SIGSEGV, "Reason: Segmentation fault (SIGSEGV: address not mapped to object) at address 0x",
     " write attempt to address 0x0000000000000000\n", "fault_write_to_null"},
    {"read-null", SIGSEGV, "Reason: Segmentation fault (SIGSEGV: address not mapped to object) at address 0x",
     " read attempt to address 0x0000000000000000\n", "fault_read_from_null"},
    {"divide", SIGFPE, "Reason: Floating-point exception (SIGFPE: integer divide by zero) at address 0x", "\n",
     "fault_divide_by_zero"},
    {"illegal", SIGILL, "Reason: Illegal instruction (SIGILL: illegal operand) at address 0x", "\n",
     "fault_illegal_instruction"},
    {"abort", SIGABRT, "Reason: Aborted (SIGABRT: sent by tkill or raise) at address 0x", " from process ",
     "fault_abort"},
    {"throw", SIGABRT, "Reason: Aborted (SIGABRT: sent by tkill or raise) at address 0x", " from process ",
     "fault_throw_uncaught"},
    {"breakpoint", SIGTRAP, "Reason: Breakpoint Encountered (SIGTRAP: sent by the kernel) at address 0x", "\n",
     "fault_breakpoint"},
    {"overflow", SIGSEGV, "Reason: Segmentation fault (SIGSEGV: ", " attempt to address 0x",
     "fault_overflow_stack"},
};

TEST(FaultReport, EachFaultIsNamedWithItsFunctionAndEndsWithItsSignal) {
    // GTEST_SKIP returns from the function it stands in, so the macro has to be in the test body
    // itself, ahead of the first run.
    SKIP_UNDER_SANITIZERS();
    for (const FAULT_CASE& c : fault_cases) {
        SCOPED_TRACE(c.fault);
        // A new directory per fault keeps an earlier crash_cleanup_ran or stderr.txt from passing
        // for this run's.
        TEMP_DIR dir;
        FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--cleanup-marker", c.fault});
        ASSERT_TRUE(run.ended);
        // The report must not swallow the signal: SIGSEGV is 11 on Linux, so its status is 139.
        EXPECT_EQ(run.status, 128 + c.signal_number);
        EXPECT_TRUE(test_support::file_exists(dir.file("crash_cleanup_ran")));
        // in_order searches on from the end of the last match, so the second record header and
        // reason must come from the thread's dump, after the record that opens the report. The
        // list also fixes that process statistics precede the threads and that registers precede
        // the call stack.
        EXPECT_TRUE(in_order(run.report, {"\n\nUnhandled Exception Detected...\n\n",
                                          "- Unhandled Exception Record -\n", c.reason, c.detail,
                                          "Engaging NOXTA Linux Runtime Debugger...\n\n",
                                          "NOXTA Linux Runtime Debugger Version 7.2.4\n",
                                          "Dump Timestamp    : ",
                                          std::string("\nProgram Version   : noxta wrapper ") +
                                              noxta_build_version() + "\n",
                                          "*** Dump of the Process Statistics: ***\n\n",
                                          "- I/O Operations Counters -\nRead: ",
                                          "- Working Set Size -\nWorkingSetSize: ",
                                          "*** Dump of thread ID ", "- Information -\nStatus: Name: fault_app",
                                          "- Unhandled Exception Record -\n", c.reason,
                                          "- Registers -\nrax=", "rip=", "- Callstack -\n", c.function,
                                          "Exiting...\n"}));
        // The frame line gives the module and offset that addr2line takes.
        EXPECT_NE(run.report.find(" fault_app+0x"), std::string::npos);
    }
}

// A frame that the unwinder cannot read (its frame pointer names an unmapped
// page) ends the walk, not the report; the clean-up ran before the walk.
TEST(FaultReport, AnUnreadableFrameEndsTheWalkNotTheReport) {
    SKIP_UNDER_SANITIZERS();
#if !defined(__x86_64__)
    // GTEST_SKIP returns, so on other processors the lines below are compiled but not run.
    GTEST_SKIP() << "the corrupt frame is written for x86-64";
#endif
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--cleanup-marker", "corrupt-frame"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 128 + SIGSEGV);
    // The corrupt frame itself is still listed; the note about the walk follows it, and the report
    // goes on to its last line.
    EXPECT_TRUE(in_order(run.report, {" write attempt to address 0x0000000000000000\n", "- Callstack -\n",
                                      " fault_corrupt_frame+0x",
                                      "(the walk ended at a frame it could not read: SIGSEGV)\n",
                                      "Exiting...\n"}));
    EXPECT_TRUE(test_support::file_exists(dir.file("crash_cleanup_ran")));
}

TEST(FaultReport, UncaughtThrowKeepsTheRuntimeLibrarysMessage) {
    SKIP_UNDER_SANITIZERS();
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "throw"});
    // The runtime library prints its message before it aborts, so the message stands ahead of the
    // report on the same standard error.
    EXPECT_TRUE(in_order(run.report, {"std::runtime_error", "nobody catches this",
                                      "Unhandled Exception Detected..."}));
}

TEST(FaultReport, WithoutCallStacksTheStackIsLeftOut) {
    SKIP_UNDER_SANITIZERS();
    TEMP_DIR dir;
    // Flags 0 in place of 1 drops only the stack: the thread dump with its record is still
    // written.
    FAULT_RUN run = run_fault_app(dir, {"--flags", "0", "write-null"});
    EXPECT_EQ(run.status, 128 + SIGSEGV);
    EXPECT_TRUE(in_order(run.report, {"*** Dump of thread ID ", "write attempt", "Exiting...\n"}));
    EXPECT_EQ(run.report.find("- Callstack -"), std::string::npos);
}

TEST(FaultReport, EveryThreadIsListedAndTheFaultingOneCarriesTheRecord) {
    SKIP_UNDER_SANITIZERS();
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--thread", "write-null"});
    EXPECT_EQ(run.status, 128 + SIGSEGV);
    // The main thread and the worker make two dumps. The two records counted below are not one per
    // thread: one opens the report, the other is in the faulting thread's dump.
    EXPECT_EQ(count_of(run.report, "*** Dump of thread ID "), 2u) << run.report;
    // The waiting main thread is asleep in its join (the worker faults only
    // once /proc says so); only the faulting one has a record and a stack.
    EXPECT_EQ(count_of(run.report, "- Unhandled Exception Record -"), 2u);
    EXPECT_EQ(count_of(run.report, "- Callstack -"), 1u);
    // The order also shows that the sleeping thread is dumped before the stack of the faulting
    // one.
    EXPECT_TRUE(in_order(run.report, {"(state: Sleeping)", "- Callstack -", "fault_write_to_null"}));
}

// Both threads can reach the crash handling together, and one has to be held off without blocking
// the other. ended catches a hang; counting the first and the last line of the report catches a
// second one.
TEST(FaultReport, TwoThreadsFaultingAtOnceGiveOneReport) {
    SKIP_UNDER_SANITIZERS();
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--two-threads", "write-null"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 128 + SIGSEGV);
    EXPECT_EQ(count_of(run.report, "Engaging NOXTA Linux Runtime Debugger..."), 1u) << run.report;
    EXPECT_EQ(count_of(run.report, "Exiting...\n"), 1u);
}

TEST(FaultReport, ASignalHandlerOfTheProgramComesFirst) {
    SKIP_UNDER_SANITIZERS();
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--segv-handler", "write-null"});
    // 42 in place of 139 shows that the crash report did not end the process.
    EXPECT_EQ(run.status, 42);
    EXPECT_NE(run.report.find("segv handler called"), std::string::npos);
    EXPECT_EQ(run.report.find("Unhandled Exception Detected"), std::string::npos);
}

TEST(FaultReport, AfterTheClientsAbortTheStatusIsAbortedViaGui) {
    SKIP_UNDER_SANITIZERS();
    TEMP_DIR dir;
    FAULT_RUN run = run_fault_app(dir, {"--flags", "1", "--aborted", "breakpoint"});
    // An exit status keeps only the low eight bits, so -197 arrives as 256 - 197 = 59, not as the
    // 133 (128 + 5) of an end by SIGTRAP.
    EXPECT_EQ(run.status, (-197) & 0xff);
    EXPECT_TRUE(in_order(run.report, {"Breakpoint Encountered", "Exiting...\n"}));
}

}  // namespace
