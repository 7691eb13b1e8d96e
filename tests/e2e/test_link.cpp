// The wrapper linked to its client: the slot's segment attached or
// standalone mode, the log in the slot's stderr.txt, the lock file, and
// what a task inherits.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/child_process.h"
#include "common/process.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

const char* const NO_SEGMENT = "Can't set up shared mem: -1. Will run in standalone mode.";

}  // namespace

TEST(Link, WithTheSegmentTheLogIsAppendedToStderrTxtAndTheJobRuns) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    std::string child = slot.add_program("test_child");
    slot.write("stderr.txt", "from an earlier run\n");
    slot.write("job.xml", job_xml(task_xml(child, "touch ran.txt")));
    ASSERT_EQ(client.run_to_end(), 0) << slot.log();
    std::string log = slot.read("stderr.txt");
    EXPECT_EQ(log.rfind("from an earlier run\n", 0), 0u) << log;
    EXPECT_TRUE(has_message(log, "wrapper: starting")) << log;
    EXPECT_FALSE(has_message(slot.log(), NO_SEGMENT)) << slot.log();
    EXPECT_TRUE(slot.exists("ran.txt"));
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
    EXPECT_FALSE(slot.exists("noxta_lockfile"));
}

TEST(Link, WithoutTheSegmentTheJobRunsStandalone) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("init_data.xml", "<app_init_data>\n<comm_obj_name>no_such_segment_" +
                                    std::to_string(current_process_id()) + "</comm_obj_name>\n</app_init_data>\n");
    slot.write("job.xml", job_xml(task_xml(child, "touch ran.txt")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(has_message(slot.read("stderr.txt"), NO_SEGMENT)) << slot.log();
    EXPECT_TRUE(slot.exists("ran.txt"));
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
}

TEST(Link, ExecutableCarriesTheInterfaceVersion) {
    std::ifstream in(test_support::bin_path("wrapper"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(std::string("API_VERSION_7.2.4") + '\0'), std::string::npos);
}

// A task sees neither the lock file nor the segment among what it holds;
// its standard error, the slot's stderr.txt, shows that the list is real.
TEST(Link, TaskInheritsNeitherTheLockFileNorTheSegment) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    slot.write_one_task_job("list_handles", "handles.txt");
    ASSERT_EQ(client.run_to_end(), 0) << slot.log();
    std::string handles = slot.read("handles.txt");
    EXPECT_NE(handles.find("stderr.txt"), std::string::npos) << handles;
    EXPECT_EQ(handles.find("noxta_lockfile"), std::string::npos) << handles;
    EXPECT_EQ(handles.find("mapping"), std::string::npos) << handles;
    EXPECT_EQ(handles.find("/dev/shm/"), std::string::npos) << handles;
    EXPECT_EQ(handles.find(client.segment_name()), std::string::npos) << handles;
}

// Another process holds the lock for the whole wait: the wrapper asks to be
// started again in ten minutes and runs nothing.
TEST(Link, SlowBusyLockFileEndsWithATemporaryExit) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "touch ran.txt");
    CHILD_PROCESS holder;
    ASSERT_TRUE(holder.start({test_support::bin_path("test_child"), "lock", slot.file("noxta_lockfile"), "pidfile",
                              slot.file("holder.pid"), "sleep", "120"}));
    ASSERT_NE(slot.pid_in("holder.pid"), 0u);
    EXPECT_EQ(slot.run_to_end({}, 120), 0) << slot.log();
    std::string log = slot.read("stderr.txt");
    EXPECT_NE(log.find(" - waiting 35s\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - exiting\n"), std::string::npos) << log;
    EXPECT_NE(log.find("): Error: "), std::string::npos) << log;
    EXPECT_EQ(slot.read("noxta_temporary_exit"), "600\nWaiting to acquire lock\n");
    EXPECT_FALSE(slot.exists("ran.txt"));
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
    EXPECT_TRUE(slot.exists("noxta_lockfile")) << "the holder's lock file is not the wrapper's to delete";
    terminate_pids({holder.pid});
    int status;
    holder.wait(30, status);
    holder.release();
}

// Not even the request to be started again can be written: the wrapper does
// not go on without the lock, and ends as a failed run.
TEST(Link, SlowBusyLockFileWithoutTemporaryExitFailsTheRun) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "touch ran.txt");
    test_support::fs::create_directory(slot.file("noxta_temporary_exit"));
    CHILD_PROCESS holder;
    ASSERT_TRUE(holder.start({test_support::bin_path("test_child"), "lock", slot.file("noxta_lockfile"), "pidfile",
                              slot.file("holder.pid"), "sleep", "120"}));
    ASSERT_NE(slot.pid_in("holder.pid"), 0u);
    EXPECT_EQ(slot.run_to_end({}, 120), seen_exit_status(-108)) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "Can't write noxta_temporary_exit (-108) - exiting")) << slot.log();
    EXPECT_FALSE(slot.exists("ran.txt"));
    EXPECT_TRUE(slot.exists("noxta_lockfile"));
    terminate_pids({holder.pid});
    int status;
    holder.wait(30, status);
    holder.release();
}
