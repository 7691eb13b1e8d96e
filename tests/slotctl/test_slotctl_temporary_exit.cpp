// A temporary exit: the wrapper cannot take the slot's lock file, asks to be
// started again later, and slotctl starts it again after the delay (cut
// short by --max-delay). --wait lets slotctl start the wrapper on a busy
// slot; the state says it waits for the lock. Slow: the wrapper waits 35
// seconds for the lock.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/child_process.h"
#include "common/process.h"
#include "tests/slotctl/client_test_support.h"
#include "tests/slotctl/json_check.h"

TEST(SlotctlTemporaryExit, SlowAStartAfterTheDelayFindsTheLockFree) {
    TEST_SLOT slot;
    slot.write_one_task_job("test_child", "touch ran");
    // Another process holds the slot's lock until the test lets it go.
    test_support::TEMP_DIR holder_dir;
    CHILD_PROCESS holder;
    ASSERT_TRUE(holder.start({test_support::bin_path("test_child"), "lock", slot.file("noxta_lockfile"), "pidfile",
                              holder_dir.file("holder.pid"), "sleep", "300"}));
    ASSERT_NE(test_support::wait_for_pid_file(holder_dir.file("holder.pid")), 0u) << "the lock is held";

    test_support::TEMP_DIR out_dir;
    std::string out = out_dir.file("out.txt");
    std::string events = out_dir.file("events.jsonl");
    WRAPPER_PROCESS slotctl;
    std::string error;
    ASSERT_TRUE(slotctl.start(test_support::bin_path("slotctl"),
                              {"run", "--wait", "--max-delay", "5", "--events", events, slot.path()}, slot.path(), out, error))
        << error;
    // Once the wrapper has left with its request, the lock goes free.
    bool asked = test_support::wait_for(
        [&] { return test_support::read_text(out).find("starting the wrapper again in 5 s") != std::string::npos; },
        120, 0.1);
    EXPECT_TRUE(asked) << test_support::read_text(out);
    terminate_pids({holder.pid});
    int holder_status;
    holder.wait(30, holder_status);
    holder.release();

    WRAPPER_END end;
    ASSERT_TRUE(slotctl.wait(120, end)) << test_support::read_text(out);
    std::string text = test_support::read_text(out);
    EXPECT_EQ(end.exit_code, 0) << text;
    EXPECT_NE(text.find("slotctl: the wrapper ended: status 0: a temporary exit; start again after 600 s "
                        "(Waiting to acquire lock)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("starts      2, elapsed"), std::string::npos) << text;
    EXPECT_NE(text.find("exit        status 0: the job finished"), std::string::npos) << text;
    EXPECT_EQ(slot.read("ran").size(), 1u);
    // Not "running" while the wrapper waits for the lock, and who holds it.
    EXPECT_NE(text.find(" lock busy "), std::string::npos) << text;
    EXPECT_NE(text.find("slotctl: the slot's lock file is held by "), std::string::npos) << text;
    EXPECT_NE(text.find("; the wrapper waits 35 s for it, then asks to be started again later"), std::string::npos)
        << text;
    EXPECT_FALSE(slot.exists("noxta_temporary_exit"));

    std::vector<std::map<std::string, std::string>> log;
    for (const std::string& line : lines_of(test_support::read_text(events))) {
        std::map<std::string, std::string> fields;
        ASSERT_TRUE(json_check::parse_object(line, fields)) << line;
        log.push_back(fields);
    }
    bool waited = false, first_end_temporary = false;
    int ends = 0;
    for (auto& e : log) {
        if (e["event"] == "wait") waited = e["seconds"] == "5";
        if (e["event"] == "end" && ends++ == 0) first_end_temporary = e["temporary_exit"] == "true";
    }
    EXPECT_TRUE(waited);
    EXPECT_TRUE(first_end_temporary);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["event"], "exit");
    EXPECT_EQ(log.back()["starts"], "2");
}
