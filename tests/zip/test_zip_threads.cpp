// The engine's thread count: what the caller allows, within the processors
// this process may use, the work and the engine's own ceiling.
#include <gtest/gtest.h>

#include <atomic>

#include "zip/zip_threads.h"

TEST(ZipThreads, CountStaysWithinTheAllowedTheCpusAndTheWork) {
    const int cpus = zip_usable_cpus();
    ASSERT_GE(cpus, 1);
    EXPECT_LE(cpus, zip_affinity_cpus());
    struct CASE {
        int allowed;
        uint64_t work;
        int expected;
    };
    const int most = cpus < ZIP_MAX_THREADS ? cpus : ZIP_MAX_THREADS;
    const CASE cases[] = {
        {1, 1000, 1},             // the default: one thread
        {0, 1000, 1},             // --nthreads 0 or a word: one
        {-5, 1000, 1},
        {1000, 1000, most},       // never more than the CPUs or the ceiling
        {1000, 1, 1},             // one block, one thread
        {1000, 0, 1},             // no work still takes one
        {2, 1000, cpus >= 2 ? 2 : 1},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(zip_thread_count(c.allowed, c.work), c.expected)
            << "allowed " << c.allowed << ", work " << c.work << ", " << cpus << " CPUs";
    }
}

static void add_one(void* counter) {
    ++*(std::atomic<int>*)counter;
}

TEST(ZipThreads, GroupRunsEveryThreadItStartedBeforeJoinReturns) {
    std::atomic<int> counter{0};
    ZIP_THREAD_GROUP group;
    for (int i = 0; i < 5; i++) ASSERT_TRUE(group.start(add_one, &counter));
    group.join();
    EXPECT_EQ(counter.load(), 5);
    EXPECT_TRUE(group.threads.empty());
}
