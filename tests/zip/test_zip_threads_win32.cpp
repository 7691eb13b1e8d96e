// Win32: a new thread starts at THREAD_PRIORITY_NORMAL whatever its
// creator's priority; the engine's threads take their creator's, and the
// process affinity mask bounds their number.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "common/own_process.h"
#include "zip/zip_threads.h"

namespace {

void record_own_priority(void* seen) {
    *(int*)seen = GetThreadPriority(GetCurrentThread());
}

}  // namespace

TEST(ZipThreadsWin32, EngineThreadsTakeTheIdlePriorityOfTheirCreator) {
    int plain = -100, engine = -100;
    BOOL lowered = FALSE;
    // On a thread of its own, so that the test's thread keeps its priority.
    std::thread starter([&] {
        lowered = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        std::thread ordinary(record_own_priority, &plain);
        ordinary.join();
        ZIP_THREAD_GROUP group;
        if (group.start(record_own_priority, &engine)) group.join();
    });
    starter.join();
    ASSERT_TRUE(lowered);
    EXPECT_EQ(engine, THREAD_PRIORITY_IDLE);
    // What the engine makes up for: an ordinary thread is not idle.
    EXPECT_EQ(plain, THREAD_PRIORITY_NORMAL);
}

TEST(ZipThreadsWin32, AffinityOfOneCpuGivesOneThread) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    DWORD_PTR first = process & (~process + 1);
    if (!SetProcessAffinityMask(GetCurrentProcess(), first))
        GTEST_SKIP() << "the process affinity cannot be changed here";
    int affinity = zip_affinity_cpus(), threads = zip_thread_count(64, 1000);
    SetProcessAffinityMask(GetCurrentProcess(), process);
    EXPECT_EQ(affinity, 1);
    EXPECT_EQ(threads, 1);
}
