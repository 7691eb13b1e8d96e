// The reader on every platform: it answers for the process it is asked
// about, running or not. (Its figures: test_process_cpu_reader_posix.cpp.)
#include "common/process_cpu_reader.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

using namespace test_support;

TEST(ProcessCpuReader, ReadsARunningProcessAndNoneThatIsNot) {
    CHILD_PROCESS child = start_test_child({"sleep", "60"});
    ASSERT_NE(child.pid, 0u);
    PROCESS_CPU_READER reader;
    double seconds = -1;
    EXPECT_TRUE(reader.read(child.pid, seconds));
    EXPECT_GE(seconds, 0.0);
    double none = -1;
    EXPECT_FALSE(reader.read(0, none));
    EXPECT_EQ(none, -1) << "seconds left as they were";
    EXPECT_TRUE(reader.read(child.pid, seconds)) << "opened again for it";
    reader.close();
    EXPECT_TRUE(reader.read(child.pid, seconds)) << "and after a close";
    reader.close();
    terminate_pids({child.pid});
    int status;
    EXPECT_TRUE(child.wait(30, status));
    child.release();
}
