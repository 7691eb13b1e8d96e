// Linux: the reader's figure is the process record's, it moves while the
// process runs, and the stat file names the process it was opened for, so
// once that process is reaped a read fails and no later process that takes
// its id is ever read in its place. (Wine's GetProcessTimes of another
// process lags what the process has used, so the figures are checked here.)
#include "common/process_cpu_reader.h"

#include <gtest/gtest.h>

#include "common/process_tree.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

struct ProcessCpuReaderPosix : CHILDREN_TEST {
    PROCESS_CPU_READER reader;
    void TearDown() override {
        reader.close();
        CHILDREN_TEST::TearDown();
    }
};

double record_seconds(uint32_t pid) {
    PROCESS_RECORD record;
    EXPECT_TRUE(read_process_record(pid, record));
    return record.user_seconds + record.kernel_seconds;
}

}  // namespace

TEST_F(ProcessCpuReaderPosix, FollowsAProcessThatRunsAndAgreesWithItsRecordWhenItRests) {
    CHILD_PROCESS& child = start({"sleep", "0.3", "burn", "0.5", "sleep", "60"});
    double seconds = -1;
    ASSERT_TRUE(reader.read(child.pid, seconds));
    EXPECT_LT(seconds, 0.4) << "read before it burns";
    // The same reader, its stat file kept open, sees the figure move.
    ASSERT_TRUE(wait_for([&] { return reader.read(child.pid, seconds) && seconds >= 0.45; })) << seconds;
    // Resting, its figure no longer moves: a read gives what the record holds.
    ASSERT_TRUE(stands_still([&] { return record_seconds(child.pid); }, 0.3));
    ASSERT_TRUE(reader.read(child.pid, seconds));
    EXPECT_DOUBLE_EQ(seconds, record_seconds(child.pid));
}

TEST_F(ProcessCpuReaderPosix, AskedOfAnotherProcessItReadsThatOneAndNeverOneThatWasReaped) {
    CHILD_PROCESS& busy = start({"burn", "0.4", "sleep", "60"});
    CHILD_PROCESS& idle = start({"sleep", "60"});
    uint32_t busy_pid = busy.pid;
    double seconds = -1;
    ASSERT_TRUE(wait_for([&] { return reader.read(busy_pid, seconds) && seconds >= 0.35; })) << seconds;
    ASSERT_TRUE(reader.read(idle.pid, seconds));
    EXPECT_LT(seconds, 0.3) << "the idle child's figure, not the busy one's";

    ASSERT_TRUE(reader.read(busy_pid, seconds));
    terminate_pids({busy_pid});
    int status;
    ASSERT_TRUE(busy.wait(30, status));
    busy.release();
    seconds = -1;
    EXPECT_FALSE(reader.read(busy_pid, seconds)) << "its process has been reaped";
    EXPECT_EQ(seconds, -1) << "seconds left as they were";
}
