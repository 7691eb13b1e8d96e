// The slot's segment removed from the system under a running wrapper: both
// sides keep their mappings, so the link goes on and the job ends whole.
#include <gtest/gtest.h>

#include <string>

#include "link/shmem.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

TEST(SegmentRemoved, TheLinkGoesOnAndTheJobEndsWhole) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    slot.write_one_task_job("test_child", "pidfile task.pid await go sleep 1 args out.dat");
    ASSERT_TRUE(client.start());
    ASSERT_NE(slot.pid_in("task.pid"), 0u) << slot.log();
    std::string name = client.segment_name();
    ASSERT_EQ(shmem_remove_segment(name.c_str()), 0) << name;
    ASSERT_FALSE(file_exists("/dev/shm/" + name));

    size_t before = client.taken_reports().size();
    ASSERT_TRUE(wait_for([&] { return client.taken_reports().size() >= before + 2; }, 30))
        << "no status after the removal";
    // A request still gets through: suspend, then resume, then the end.
    ASSERT_TRUE(client.send("<suspend/>"));
    ASSERT_TRUE(client.send("<resume/>"));
    slot.write("go", "");
    int status = -1;
    ASSERT_TRUE(client.wait(60, status));
    EXPECT_EQ(status, 0) << slot.log();
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
    EXPECT_TRUE(slot.exists("out.dat"));
}
