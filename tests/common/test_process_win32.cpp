// Win32 only: per-thread suspension of the own process, with the caller's
// thread skipped and exempt threads left running.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <windows.h>

#include "common/own_process.h"
#include "common/process.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

struct COUNTING_THREAD {
    std::atomic<bool> stop{false};
    std::atomic<long long> count{0};
    std::atomic<uint32_t> id{0};
    std::thread thread;
    COUNTING_THREAD() {
        thread = std::thread([this] {
            id = current_thread_id();
            while (!stop) count++;
        });
        wait_for([&] { return id != 0; }, 60, 0.001);
    }
    ~COUNTING_THREAD() {
        stop = true;
        thread.join();
    }
    // Whether it counts during a window of seconds (the test's measurement).
    bool counts_during(double seconds) {
        long long before = count;
        noxta_sleep_for(seconds);
        return count != before;
    }
    // True once it counts (within a minute).
    bool counts() {
        long long before = count;
        return wait_for([&] { return count != before; }, 60, 0.001);
    }
    // True once a suspension has taken hold: no count for 0.2 s.
    bool stops() {
        return stands_still([this] { return count.load(); }, 0.2);
    }
};

std::atomic<uint32_t> exempt_thread{0};
bool all_but_exempt(uint32_t thread_id) { return thread_id != exempt_thread; }

TEST(ProcessThreadsWin32, OwnThreadsAreSuspendedExceptTheCallerAndCountedSo) {
    COUNTING_THREAD worker;
    std::vector<uint32_t> own = {(uint32_t)current_process_id()};
    ASSERT_EQ(pause_or_resume_threads(own, current_thread_id(), false, false), 0);
    EXPECT_TRUE(worker.stops());
    ASSERT_EQ(pause_or_resume_threads(own, current_thread_id(), false, false), 0);
    ASSERT_EQ(pause_or_resume_threads(own, current_thread_id(), true, false), 0);
    EXPECT_FALSE(worker.counts_during(0.2));  // suspended twice, resumed once
    ASSERT_EQ(pause_or_resume_threads(own, current_thread_id(), true, false), 0);
    EXPECT_TRUE(worker.counts());
}

TEST(ProcessThreadsWin32, ExemptThreadKeepsRunningWhenExemptionsAreHonoured) {
    COUNTING_THREAD exempt, other;
    exempt_thread = exempt.id.load();
    set_thread_suspendable_query(all_but_exempt);
    std::vector<uint32_t> own = {(uint32_t)current_process_id()};
    ASSERT_EQ(pause_or_resume_threads(own, current_thread_id(), false, true), 0);
    EXPECT_TRUE(other.stops());
    EXPECT_TRUE(exempt.counts());
    ASSERT_EQ(pause_or_resume_threads(own, current_thread_id(), true, true), 0);
    set_thread_suspendable_query(nullptr);
    EXPECT_TRUE(other.counts());
}

// ERROR_WRONG_DISK's text has inserts, for which no arguments are given.
TEST(ProcessErrorTextWin32, TextWithInsertsIsGivenAsItComes) {
    char buf[512];
    std::string text = windows_error_text(34, buf, sizeof buf);
    EXPECT_EQ(text.substr(text.size() - 7), " (0x22)");
}

}  // namespace
