// The thread list of the Windows crash report, in this process.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "diagnostics/crash_win32_private.h"
#include "diagnostics/monitors.h"

namespace {

// The platform decides first, then the version. Within NT the minor number matters at 6: 6.0 still
// uses the system information, 6.1 and 10.0 the snapshot, and so does 3.51, which is older than
// both known layouts.
TEST(ThreadList, TheSourceFollowsTheSystemVersion) {
    struct CASE {
        DWORD platform, major, minor;
        DIAG_THREAD_SOURCE source;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, DIAG_SOURCE_SNAPSHOT},
        {VER_PLATFORM_WIN32s, 3, 1, DIAG_SOURCE_NONE},
        {VER_PLATFORM_WIN32_NT, 4, 0, DIAG_SOURCE_SYSTEM_NT4},
        {VER_PLATFORM_WIN32_NT, 5, 0, DIAG_SOURCE_SYSTEM_LATER},
        {VER_PLATFORM_WIN32_NT, 5, 1, DIAG_SOURCE_SYSTEM_LATER},
        {VER_PLATFORM_WIN32_NT, 5, 2, DIAG_SOURCE_SYSTEM_LATER},
        {VER_PLATFORM_WIN32_NT, 6, 0, DIAG_SOURCE_SYSTEM_LATER},
        {VER_PLATFORM_WIN32_NT, 6, 1, DIAG_SOURCE_SNAPSHOT},
        {VER_PLATFORM_WIN32_NT, 10, 0, DIAG_SOURCE_SNAPSHOT},
        {VER_PLATFORM_WIN32_NT, 3, 51, DIAG_SOURCE_SNAPSHOT},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(diagnostics_thread_source(c.platform, c.major, c.minor), c.source)
            << c.platform << " " << c.major << "." << c.minor;
}

// The list's entry of a thread id, read under its mutex; a copy.
bool entry_of(DWORD id, DIAG_THREAD_ENTRY& out) {
    // Held from the first count to the last entry, so that an index stays valid through the loop.
    // The entry is copied because the list may change once the mutex is released.
    WaitForSingleObject(diagnostics_thread_list_sync(), INFINITE);
    bool found = false;
    for (int i = 0; i < diagnostics_thread_count(); i++)
        if (diagnostics_thread_at(i)->thread_id == id) {
            out = *diagnostics_thread_at(i);
            found = true;
        }
    ReleaseMutex(diagnostics_thread_list_sync());
    return found;
}

struct ThreadListTest : ::testing::Test {
    // A failed assertion here skips the test's body, so no test runs on a list that was not set
    // up.
    void SetUp() override { ASSERT_EQ(diagnostics_init_thread_list(), 0); }
    void TearDown() override { diagnostics_stop_thread_list(); }
};

TEST_F(ThreadListTest, MonitorsAreNotSuspendableAndEveryOtherThreadIs) {
    std::atomic<DWORD> monitor_id{0};
    std::thread monitor([&] {
        diagnostics_register_monitor_thread();
        monitor_id = GetCurrentThreadId();
    });
    // Registration takes no id, so it has to run on the monitor thread itself. Joining first makes
    // sure that it is done; the entry is expected to outlast the thread.
    monitor.join();
    EXPECT_FALSE(diagnostics_thread_suspendable(monitor_id));
    EXPECT_TRUE(diagnostics_thread_suspendable(GetCurrentThreadId()));
    // An id that the list does not hold counts as suspendable: only a registered monitor is held
    // back.
    EXPECT_TRUE(diagnostics_thread_suspendable(12345678));
    DIAG_THREAD_ENTRY e;
    ASSERT_TRUE(entry_of(monitor_id, e));
    EXPECT_TRUE(e.monitor);
    EXPECT_NE(e.thread_handle, nullptr);
    // Once the list is stopped, it holds nothing back.
    diagnostics_stop_thread_list();
    // TearDown stops the list once more after this, so stopping has to bear being repeated.
    EXPECT_TRUE(diagnostics_thread_suspendable(monitor_id));
}

TEST_F(ThreadListTest, TheRecordedExceptionGivesTheExitCode) {
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xC0000094u;
    CONTEXT context = {};
    EXCEPTION_POINTERS pointers = {&record, &context};
    // The exit code is read with the mutex held by the caller, whereas
    // diagnostics_record_exception is called without it. Before an exception is recorded the code
    // is 0.
    WaitForSingleObject(diagnostics_thread_list_sync(), INFINITE);
    EXPECT_EQ(diagnostics_exception_exit_code(), 0u);
    ReleaseMutex(diagnostics_thread_list_sync());
    diagnostics_record_exception(&pointers);
    WaitForSingleObject(diagnostics_thread_list_sync(), INFINITE);
    EXPECT_EQ(diagnostics_exception_exit_code(), 0xC0000094u);
    ReleaseMutex(diagnostics_thread_list_sync());
    DIAG_THREAD_ENTRY e;
    ASSERT_TRUE(entry_of(GetCurrentThreadId(), e));
    // The entry holds the caller's pointer, not a copy of the record, so the exception data must
    // stay alive while the entry is in use.
    EXPECT_EQ(e.exception, &pointers);
    EXPECT_FALSE(e.monitor);
}

TEST_F(ThreadListTest, TheSnapshotListsThisProcesssThreadsOnce) {
    ASSERT_EQ(diagnostics_refresh_from_snapshot(), 0);
    // The second refresh meets the entries of the first. If it appended without looking for the
    // id, own would come out as 2.
    ASSERT_EQ(diagnostics_refresh_from_snapshot(), 0);
    int own = 0;
    WaitForSingleObject(diagnostics_thread_list_sync(), INFINITE);
    for (int i = 0; i < diagnostics_thread_count(); i++)
        if (diagnostics_thread_at(i)->thread_id == GetCurrentThreadId()) own++;
    ReleaseMutex(diagnostics_thread_list_sync());
    EXPECT_EQ(own, 1);
}

// Wine answers NtQuerySystemInformation class 5 in the later layout, with
// the memory counters of the process.
TEST_F(ThreadListTest, TheSystemInformationGivesStatesAndStatistics) {
    ASSERT_EQ(diagnostics_refresh_from_system_information(true), 0);
    DIAG_THREAD_ENTRY e;
    ASSERT_TRUE(entry_of(GetCurrentThreadId(), e));
    EXPECT_NE(e.thread_handle, nullptr);
    // A running process has address space and resident pages, so a zero here would mean that the
    // counters were not filled in.
    EXPECT_GT(diagnostics_process_statistics().virtual_size, 0u);
    EXPECT_GT(diagnostics_process_statistics().working_set_size, 0u);
}

}  // namespace
