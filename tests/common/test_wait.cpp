// Waits with a deadline, driven through a clock the test replaces: when the
// condition is looked at, when a wait gives up, and that no wait of the
// system (the file retries, a child's end) is shortened or stretched when
// the time of day jumps under it.
#include "common/wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/error_codes.h"
#include "common/files.h"
#include "common/process.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

// Clocks the test drives: each pause moves the steady clock on by its
// length, and the time of day by that and by jump (the host's clock set
// back or forward at every pause). A wait that read the time of day would
// run on for ever with a jump back: after a million pauses the time of day
// leaps to the end of time and overran says so.
struct FAKE_CLOCKS {
    static double steady, wall, jump;
    static long pauses;
    static bool overran;
    static double read_wall() { return wall; }
    static double read_steady() { return steady; }
    static void pause(double seconds) {
        steady += seconds;
        wall += seconds + jump;
        if (++pauses > 1000000) {
            overran = true;
            wall = 1e300;
        }
    }
};
double FAKE_CLOCKS::steady = 0, FAKE_CLOCKS::wall = 0, FAKE_CLOCKS::jump = 0;
long FAKE_CLOCKS::pauses = 0;
bool FAKE_CLOCKS::overran = false;

// The fake clocks in use for the life of the record, from a steady 1000 s
// and a time of day in 2023.
struct FAKE_CLOCKS_IN_USE {
    CLOCKS saved;
    explicit FAKE_CLOCKS_IN_USE(double jump = 0) {
        FAKE_CLOCKS::steady = 1000;
        FAKE_CLOCKS::wall = 1.7e9;
        FAKE_CLOCKS::jump = jump;
        FAKE_CLOCKS::pauses = 0;
        FAKE_CLOCKS::overran = false;
        saved = set_clocks(CLOCKS{FAKE_CLOCKS::read_wall, FAKE_CLOCKS::read_steady, FAKE_CLOCKS::pause});
    }
    ~FAKE_CLOCKS_IN_USE() { set_clocks(saved); }
    FAKE_CLOCKS_IN_USE(const FAKE_CLOCKS_IN_USE&) = delete;
    FAKE_CLOCKS_IN_USE& operator=(const FAKE_CLOCKS_IN_USE&) = delete;
};

TEST(WaitUntil, LooksAtOnceThenAfterEachPauseAndLastAtOrAfterTheDeadline) {
    struct CASE {
        const char* what;
        int holds_at_look;  // 0: never
        double deadline_in;
        std::vector<double> pauses;  // one period, or the pauses in turn
        bool result;
        int looks;
        double ends_after;  // steady seconds from the start
    } cases[] = {
        {"holds at once", 1, 1.0, {0.25}, true, 1, 0},
        {"holds at the third look", 3, 1.0, {0.25}, true, 3, 0.5},
        {"never: the last look is at the deadline", 0, 1.0, {0.25}, false, 5, 1.0},
        {"never: a pause is not cut at the deadline", 0, 1.0, {0.3}, false, 5, 1.2},
        {"a deadline already past gets one look", 0, -1.0, {0.25}, false, 1, 0},
        {"pauses in turn (a back-off)", 0, 1.0, {0.1, 0.2, 0.4, 0.8}, false, 5, 1.5},
    };
    for (const CASE& c : cases) {
        FAKE_CLOCKS_IN_USE fake;
        int looks = 0;
        auto condition = [&] { return ++looks == c.holds_at_look; };
        bool result;
        if (c.pauses.size() == 1) {
            result = wait_until(deadline_in(c.deadline_in), condition, c.pauses[0]);
        } else {
            size_t next = 0;
            result = wait_until(deadline_in(c.deadline_in), condition, [&] { return c.pauses.at(next++); });
        }
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(looks, c.looks) << c.what;
        EXPECT_NEAR(FAKE_CLOCKS::steady - 1000, c.ends_after, 1e-9) << c.what;
    }
}

// Each wait gives up after its window on the steady clock, never earlier
// (the time of day set forward) nor later (set back), and without a
// second of real time: every pause is the fake clocks'.
TEST(WaitUntil, AJumpOfTheTimeOfDayNeitherShortensNorStretchesAWait) {
    TEMP_DIR dir;
    std::string undeletable = dir.file("d");
    std::filesystem::create_directory(undeletable);
    write_file(undeletable + "/inside", "x");
    CHILD_PROCESS child = start_test_child({"sleep", "60"});
    ASSERT_NE(child.pid, 0u);
    struct WAIT {
        const char* what;
        std::function<bool()> gives_up;  // runs the wait; true when it gave up as it should
        double window, latest;           // it ends between window and latest
    } waits[] = {
        {"wait_until", [] { return !wait_until(deadline_in(5), [] { return false; }, 0.01); }, 5, 5.01},
        {"noxta_open_file",
         [&] { return noxta_open_file(dir.file("no/such/dir/f").c_str(), "w", 5) == nullptr; }, 5, 7},
        {"noxta_delete_file", [&] { return noxta_delete_file(undeletable.c_str(), 5) == ERR_UNLINK_FAILED; }, 5, 7},
        {"noxta_rename", [&] { return noxta_rename(dir.file("missing").c_str(), dir.file("to").c_str(), 5) != 0; },
         5, 7},
        {"CHILD_PROCESS::wait",
         [&] {
             int status;
             return !child.wait(5, status);
         },
         5, 5.005},
    };
    for (double jump : {-3600.0, 0.0, 3600.0}) {
        for (const WAIT& w : waits) {
            FAKE_CLOCKS_IN_USE fake(jump);
            EXPECT_TRUE(w.gives_up()) << w.what << ", jump " << jump;
            double took = FAKE_CLOCKS::steady - 1000;
            EXPECT_GE(took, w.window) << w.what << ", jump " << jump;
            EXPECT_LE(took, w.latest + 1e-9) << w.what << ", jump " << jump;
            EXPECT_FALSE(FAKE_CLOCKS::overran) << w.what << ", jump " << jump;
        }
    }
    terminate_pids({child.pid});
    int status;
    EXPECT_TRUE(child.wait(30, status));
}

}  // namespace
