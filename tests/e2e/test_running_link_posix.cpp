// A person at a terminal, or a service manager, asks by signal: SIGTERM
// ends the job as a quit does, SIGTSTP and SIGCONT suspend and resume its
// tasks. And an abort that comes while the checkpoint is written, held
// open here through a FIFO in the checkpoint's place.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/process.h"
#include "common/process_tree.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

// The state letter of /proc/PID/stat ('T' stopped), 0 when it is gone.
char process_state(int pid) {
    std::string line = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Waits up to 30 s for pid to reach (want true) or leave the stopped state.
bool becomes_stopped(int pid, bool want) {
    return wait_for([&] { return (process_state(pid) == 'T') == want; }, 30);
}

// True while the main thread of pid waits in an open (of a FIFO that has
// no reader yet).
bool waits_in_open(int pid) {
    std::string line = test_support::read_file("/proc/" + std::to_string(pid) + "/syscall");
    return atol(line.c_str()) == SYS_openat || atol(line.c_str()) == SYS_open;
}

// What a FIFO's writer writes, once it has opened it.
std::string read_fifo(const std::string& path) {
    int fifo = open(path.c_str(), O_RDONLY);
    if (fifo < 0) return "(no fifo)";
    std::string written;
    char buf[256];
    for (ssize_t n; (n = read(fifo, buf, sizeof buf)) > 0;) written.append(buf, (size_t)n);
    close(fifo);
    return written;
}

}  // namespace

TEST(RunningLinkPosix, SigtermEndsEveryProcessOfTheJobWithZero) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml",
               job_xml(task_xml(child, "pidfile daemon.pid sleep 120", "<daemon/>") +
                       task_xml(child, TASK_WITH_GRANDCHILD)));
    ASSERT_TRUE(slot.start());
    std::vector<int> pids;
    for (const char* name : {"daemon.pid", "task.pid", "grandchild.pid"}) {
        pids.push_back((int)slot.pid_in(name));
        ASSERT_GT(pids.back(), 0) << name;
    }
    kill((pid_t)slot.run.pid, SIGTERM);
    int status = -1;
    ASSERT_TRUE(slot.run.wait(60, status));
    EXPECT_EQ(status, 0) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "wrapper: quit (signal SIGTERM): ending the job")) << slot.log();
    for (int pid : pids) EXPECT_FALSE(process_is_running((uint32_t)pid)) << pid;
    EXPECT_FALSE(slot.exists("noxta_lockfile"));
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
}

TEST(RunningLinkPosix, SigtstpSuspendsTheTaskAndSigcontResumesIt) {
    WRAPPER_SLOT slot;
    std::string child = slot.write_one_task_job("test_child", "pidfile task.pid burn 300");
    ASSERT_TRUE(slot.start());
    int task = (int)slot.pid_in("task.pid");
    ASSERT_GT(task, 0);
    kill((pid_t)slot.run.pid, SIGTSTP);
    EXPECT_TRUE(becomes_stopped(task, true));
    EXPECT_NE(process_state((int)slot.run.pid), 'T') << "the wrapper itself goes on";
    kill((pid_t)slot.run.pid, SIGCONT);
    EXPECT_TRUE(becomes_stopped(task, false));
    kill((pid_t)slot.run.pid, SIGINT);
    int status = -1;
    ASSERT_TRUE(slot.run.wait(60, status));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(process_is_running((uint32_t)task));
    for (const std::string& line : {"wrapper: suspended task " + child + " (signal SIGTSTP)",
                                    "wrapper: resumed task " + child + " (signal SIGCONT)",
                                    std::string("wrapper: quit (signal SIGINT): ending the job")}) {
        EXPECT_TRUE(has_message(slot.log(), line)) << line << "\n" << slot.log();
    }
}

// The first start of a job with an output archive writes its checkpoint
// before any poll; with a FIFO in the place of its temporary file, the
// write waits for this test to read it. The abort taken meanwhile is
// carried out when the write is done: status 194, lock file gone.
TEST(RunningLinkPosix, AbortWhileTheCheckpointIsWrittenEndsWith194AfterTheWrite) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "touch ran.txt") +
                                  "<zip_output><zipfilename>out.zip</zipfilename><filename>x</filename></zip_output>\n"));
    ASSERT_EQ(mkfifo(slot.file("wrapper_checkpoint.txt.new").c_str(), 0600), 0);
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(client.send("<abort/>"));
    ASSERT_TRUE(wait_for([&] { return client.control_taken(); })) << "the timer takes the abort";
    noxta_sleep_for(1.0);
    EXPECT_TRUE(process_is_running(client.pid())) << "the write is not done yet";
    int fifo = open(slot.file("wrapper_checkpoint.txt.new").c_str(), O_RDONLY);
    ASSERT_GE(fifo, 0);
    std::string written;
    char buf[256];
    for (ssize_t n; (n = read(fifo, buf, sizeof buf)) > 0;) written.append(buf, (size_t)n);
    close(fifo);
    EXPECT_EQ(written, "0 0.000000\n");
    int status = -1;
    ASSERT_TRUE(client.wait(60, status));
    EXPECT_EQ(status, 194) << slot.log();
    EXPECT_FALSE(slot.exists("ran.txt"));
    EXPECT_FALSE(slot.exists("noxta_lockfile"));
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
}

// A quit or abort taken while the checkpoint after a task is written ends
// the job once the write is done, through the driver's way out: every
// process of the job ends (the daemon's child too) and the slot keeps no
// record of the task groups. The first task's end is written through a FIFO.
TEST(RunningLinkPosix, AQuitOrAbortDuringACheckpointEndsEveryProcessOfTheJob) {
    for (const char* request : {"<quit/>", "<abort/>"}) {
        WRAPPER_SLOT slot;
        SLOT_CLIENT client(slot);
        std::string child = slot.add_program("test_child");
        slot.write("job.xml",
                   job_with_daemon(child, task_xml(child, "await go") + task_xml(child, "touch second_ran.txt")));
        ASSERT_EQ(mkfifo(slot.file("wrapper_checkpoint.txt.new").c_str(), 0600), 0);
        ASSERT_TRUE(client.start());
        uint32_t daemon_child = slot.pid_in("daemon_child.pid");
        ASSERT_GT(daemon_child, 0u);
        ASSERT_TRUE(slot.exists(".wrapper_task_groups"));
        slot.write("go", "");
        // Twice, a moment apart: the wrapper's other opens are brief.
        ASSERT_TRUE(wait_for([&] {
            if (!waits_in_open((int)client.pid())) return false;
            noxta_sleep_for(0.05);
            return waits_in_open((int)client.pid());
        })) << "the checkpoint's write begins";
        ASSERT_TRUE(client.send(request));
        ASSERT_TRUE(wait_for([&] { return client.control_taken(); }));
        EXPECT_EQ(read_fifo(slot.file("wrapper_checkpoint.txt.new")).substr(0, 2), "1 ");
        int status = -1;
        ASSERT_TRUE(client.wait(60, status));
        EXPECT_EQ(status, request[1] == 'q' ? 0 : 194) << slot.log();
        std::string line = ending_for_client_line(request);
        EXPECT_TRUE(has_message(slot.log(), line)) << line << "\n" << slot.log();
        EXPECT_FALSE(process_is_running(daemon_child)) << request;
        EXPECT_FALSE(slot.exists(".wrapper_task_groups")) << request;
        EXPECT_FALSE(slot.exists("second_ran.txt")) << request;
        EXPECT_FALSE(slot.exists("noxta_lockfile")) << request;
    }
}
