// The wrapper under a client: what the client sees on the status channel,
// and what the wrapper does on the client's suspend, resume, quit and abort,
// on the client's loss, and at the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

// The three numbers of a report of the wrapper's form; false if the text
// is anything but exactly those three lines.
bool parse_report(const std::string& text, double& cpu, double& checkpoint_cpu, double& fraction) {
    char tail[8];
    int n = sscanf(text.c_str(),
                   "<current_cpu_time>%lf</current_cpu_time>\n<checkpoint_cpu_time>%lf</checkpoint_cpu_time>\n"
                   "<fraction_done>%lf</fraction_done>%7s",
                   &cpu, &checkpoint_cpu, &fraction, tail);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return n == 3 && lines == 3 && text.back() == '\n';
}

bool running(int pid) { return pid > 0 && process_is_running((uint32_t)pid); }

// True once the CPU time of pid has (all but) stood still for a second,
// within 60 s. A task that burns grows by about a second each second; Wine
// may charge a suspended process a few milliseconds of its helper threads.
bool cpu_comes_to_a_stop(int pid) {
    double last = -1;
    return wait_for(
        [&] {
            double now = tree_cpu_seconds((uint32_t)pid);
            bool still = last >= 0 && now - last < 0.05;
            last = now;
            return still;
        },
        60, 1.0);
}

// True once the CPU time of pid grows (within 30 s).
bool cpu_grows(int pid) {
    double first = tree_cpu_seconds((uint32_t)pid);
    return wait_for([&] { return tree_cpu_seconds((uint32_t)pid) > first; }, 30, 0.1);
}

// Starts a job of one task that burns CPU for five minutes: its pid (0 if
// it did not start), with child the program's name in the slot.
int start_burning_task(WRAPPER_SLOT& slot, SLOT_CLIENT& client, std::string& child) {
    child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "pidfile task.pid burn 300")));
    return client.start() ? (int)slot.pid_in("task.pid") : 0;
}

}  // namespace

TEST(RunningLink, ClientSeesThreeLinesEverySecondAndTheWeightedFractions) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    client.client.settings.fraction_done_end = 0.5;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "sleep 2.5", "<weight>1</weight>") +
                                  task_xml(child, "sleep 2.5", "<weight>2</weight>") +
                                  task_xml(child, "sleep 2.5", "<weight>1</weight>")));
    ASSERT_EQ(client.run_to_end(), 0) << slot.log();
    ASSERT_TRUE(client.drain());
    std::vector<TAKEN_REPORT> reports = client.taken_reports();
    ASSERT_GE(reports.size(), 6u);
    std::vector<double> fractions;
    for (const TAKEN_REPORT& r : reports) {
        double cpu, checkpoint_cpu, fraction;
        ASSERT_TRUE(parse_report(r.text, cpu, checkpoint_cpu, fraction)) << r.text;
        EXPECT_GE(cpu, checkpoint_cpu) << r.text;
        fractions.push_back(fraction);
    }
    // The timer's last report, at the end of the client's range.
    EXPECT_EQ(fractions.back(), 0.5);
    fractions.pop_back();
    for (double ended : {0.25, 0.75, 1.0}) {
        EXPECT_NE(std::find(fractions.begin(), fractions.end(), ended), fractions.end()) << ended;
    }
    for (size_t i = 1; i < fractions.size(); i++) EXPECT_GE(fractions[i], fractions[i - 1]) << i;
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST(RunningLink, SuspendStopsTheTaskAndResumeBringsItBack) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    std::string child;
    int task = start_burning_task(slot, client, child);
    ASSERT_TRUE(cpu_grows(task));
    ASSERT_TRUE(client.send("<suspend/>"));
    EXPECT_TRUE(cpu_comes_to_a_stop(task));
    EXPECT_TRUE(running((int)client.pid())) << "the wrapper goes on polling";
    ASSERT_TRUE(client.send("<resume/>"));
    EXPECT_TRUE(cpu_grows(task));
    ASSERT_TRUE(client.send("<quit/>"));
    int status = -1;
    ASSERT_TRUE(client.wait(60, status));
    EXPECT_EQ(status, 0);
    std::string log = slot.read("stderr.txt");
    for (const std::string& line : {"wrapper: suspended task " + child + " (client)",
                                    "wrapper: resumed task " + child + " (client)",
                                    std::string("wrapper: quit (client): ending the job")}) {
        EXPECT_TRUE(has_message(log, line)) << line << "\n" << log;
    }
}

// Between two samples of the whole tree (every tenth poll) each report
// carries at least what the task's own process has used.
TEST(RunningLink, TheCpuFigureFollowsTheTaskBetweenFullSamples) {
    if (running_under_wine()) GTEST_SKIP() << "Wine's count of another running process's CPU time stays near 0";
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    std::string child;
    int task = start_burning_task(slot, client, child);
    ASSERT_GT(task, 0);
    double started = monotonic_seconds();
    // The task runs at idle priority: on a busy host it may take a while.
    ASSERT_TRUE(wait_for([&] { return tree_cpu_seconds((uint32_t)task) >= 0.5; }, 30));
    double used = tree_cpu_seconds((uint32_t)task);
    double seen_at = monotonic_seconds();
    // Two polls later; the tenth comes about ten seconds after the start.
    double reported = -1;
    ASSERT_TRUE(wait_for(
        [&] {
            int later = 0;
            for (const TAKEN_REPORT& r : client.taken_reports()) {
                double cpu, checkpoint_cpu, fraction;
                if (r.at <= seen_at || !parse_report(r.text, cpu, checkpoint_cpu, fraction)) continue;
                reported = std::max(reported, cpu);
                later++;
            }
            return later >= 2;
        },
        30));
    double last_seen = monotonic_seconds();
    ASSERT_TRUE(client.send("<quit/>"));
    int status = -1;
    ASSERT_TRUE(client.wait(60, status));
    if (last_seen - started >= 9) GTEST_SKIP() << "the task got its CPU too late to tell the samples apart";
    EXPECT_GE(reported, used) << "the task had used " << used << " s";
}

// A start that finds every task done, or that a failure ends before a task
// has run, still reports the CPU time that the checkpoint holds.
TEST(RunningLink, EveryReportOfAStartCarriesTheCheckpointsCpuTime) {
    struct CASE {
        const char* checkpoint;
        int status;
    } cases[] = {{"2 3.000000\n", 0}, {"1 3.000000\n", seen_exit_status(-148)}};
    for (const CASE& c : cases) {
        WRAPPER_SLOT slot;
        SLOT_CLIENT client(slot);
        std::string child = slot.add_program("test_child");
        // The second task, when it is run, cannot start.
        slot.write("not_a_program.exe", "this is text, not a program\n");
        slot.write("job.xml", job_xml(task_xml(child, "exit 0") + task_xml("not_a_program.exe", "")));
        slot.write("wrapper_checkpoint.txt", c.checkpoint);
        ASSERT_EQ(client.run_to_end(), c.status) << slot.log();
        ASSERT_TRUE(client.drain());
        std::vector<TAKEN_REPORT> reports = client.taken_reports();
        ASSERT_FALSE(reports.empty()) << c.checkpoint;
        for (const TAKEN_REPORT& r : reports) {
            double cpu = -1;
            ASSERT_EQ(sscanf(r.text.c_str(), "<current_cpu_time>%lf", &cpu), 1) << r.text;
            EXPECT_GE(cpu, 3.0) << c.checkpoint << r.text;
        }
    }
}

// A job file that cannot be read ends the job before anything ran: no
// report tells the client the job is done.
TEST(RunningLink, AJobFileThatCannotBeReadIsNeverReportedDone) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    slot.write("job.xml", "<job_desc><task>");
    ASSERT_EQ(client.run_to_end(), seen_exit_status(-112)) << slot.log();
    ASSERT_TRUE(client.drain());
    for (const TAKEN_REPORT& r : client.taken_reports()) {
        EXPECT_EQ(r.text.find("<fraction_done>1"), std::string::npos) << r.text;
    }
}

TEST(RunningLink, TimeLimitDoesNotCountSuspendedTime) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "pidfile task.pid sleep 120", "<time_limit>3</time_limit>")));
    double started = monotonic_seconds();
    ASSERT_TRUE(client.start());
    ASSERT_NE(slot.pid_in("task.pid"), 0u);
    ASSERT_TRUE(client.send("<suspend/>"));
    noxta_sleep_for(5.0);
    ASSERT_TRUE(client.send("<resume/>"));
    int status = -1;
    ASSERT_TRUE(client.wait(60, status));
    EXPECT_EQ(status, 0) << slot.log();
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
    EXPECT_GE(monotonic_seconds() - started, 3.0 + 4.0) << "three counted seconds and the suspension";
}

// Each request wakes the driver at once; only the seconds it measured
// count towards the limit, never a whole poll a wake. Ten suspensions of a
// tick each come in the first two seconds, yet the task lives its two.
TEST(RunningLink, TimeLimitCountsMeasuredSecondsWhateverWakesTheDriver) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "pidfile task.pid sleep 120", "<time_limit>2</time_limit>")));
    ASSERT_TRUE(client.start());
    int task = (int)slot.pid_in("task.pid");
    ASSERT_GT(task, 0);
    double started = monotonic_seconds();
    for (int i = 0; i < 10 && running(task); i++) {
        ASSERT_TRUE(client.send("<suspend/>"));
        ASSERT_TRUE(client.send("<resume/>"));
    }
    EXPECT_TRUE(wait_for([&] { return !running(task); }));
    EXPECT_GE(monotonic_seconds() - started, 2.0) << slot.log();
    int status = -1;
    ASSERT_TRUE(client.wait(60, status));
    EXPECT_EQ(status, 0) << slot.log();
    EXPECT_NE(slot.log().find("reached time limit 2"), std::string::npos) << slot.log();
}

TEST(RunningLink, QuitAndAbortEndEveryProcessOfTheJob) {
    for (const char* request : {"<quit/>", "<abort/>"}) {
        WRAPPER_SLOT slot;
        SLOT_CLIENT client(slot);
        std::string child = slot.add_program("test_child");
        slot.write("job.xml", job_with_daemon(child, task_xml(child, TASK_WITH_GRANDCHILD)));
        ASSERT_TRUE(client.start());
        std::vector<int> pids;
        for (const char* name : {"daemon.pid", "daemon_child.pid", "task.pid", "grandchild.pid"}) {
            pids.push_back((int)slot.pid_in(name));
            ASSERT_GT(pids.back(), 0) << name;
        }
        ASSERT_TRUE(client.send(request));
        int status = -1;
        ASSERT_TRUE(client.wait(60, status)) << request;
        EXPECT_EQ(status, 0) << request << "\n" << slot.log();
        std::string line = ending_for_client_line(request);
        EXPECT_TRUE(has_message(slot.read("stderr.txt"), line)) << line << "\n" << slot.log();
        for (int pid : pids) EXPECT_FALSE(running(pid)) << request << ": " << pid;
        EXPECT_FALSE(slot.exists("noxta_finish_called")) << request;
        EXPECT_FALSE(slot.exists("noxta_lockfile")) << request;
    }
}

TEST(RunningLink, ClientProcessThatEndsIsNoticedAndTheTasksAreKilled) {
    WRAPPER_SLOT slot;
    CHILD_PROCESS client_process;
    ASSERT_TRUE(client_process.start({test_support::bin_path("test_child"), "sleep", "2"}));
    SLOT_CLIENT client(slot, (int)client_process.pid);
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 120");
    ASSERT_TRUE(client.start());
    int task = (int)slot.pid_in("task.pid");
    ASSERT_GT(task, 0);
    int status = -1;
    ASSERT_TRUE(client_process.wait(30, status));
    client_process.release();
    ASSERT_TRUE(client.wait(60, status));
    EXPECT_EQ(status, 0);
    std::string log = slot.log();
    EXPECT_TRUE(has_message(log, "NOXTA client no longer exists - exiting")) << log;
    EXPECT_TRUE(has_message(log, "timer handler: client dead, exiting")) << log;
    EXPECT_TRUE(has_message(log, "wrapper: client lost (client process gone): ending the job")) << log;
    EXPECT_FALSE(running(task));
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
    EXPECT_FALSE(slot.exists("noxta_lockfile"));
}

TEST(RunningLink, SlowWithoutHeartbeatTheClientIsLostAfterThirtySeconds) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot, 0);
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 120");
    double started = monotonic_seconds();
    ASSERT_TRUE(client.start());
    int task = (int)slot.pid_in("task.pid");
    int status = -1;
    ASSERT_TRUE(client.wait(120, status));
    EXPECT_EQ(status, 0);
    EXPECT_GE(monotonic_seconds() - started, 30.0);
    EXPECT_TRUE(has_message(slot.log(), "No heartbeat from client for 30 sec - exiting")) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "wrapper: client lost (no heartbeat for 30 s): ending the job")) << slot.log();
    EXPECT_FALSE(running(task));
}

TEST(RunningLink, SlowHeartbeatsKeepTheJobRunning) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot, 0);
    client.send_heartbeats(true);
    slot.write_one_task_job("test_child", "sleep 60");
    EXPECT_EQ(client.run_to_end({}, 180), 0) << slot.log();
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
    EXPECT_FALSE(has_message(slot.log(), "No heartbeat from client for 30 sec - exiting"));
}

TEST(RunningLink, FinishReportsAndLeavesTheMarkerOnlyForZero) {
    struct CASE {
        const char* command;
        int status;
        bool marker;
    } cases[] = {{"exit 0", 0, true}, {"exit 3", 195, false}};
    for (const CASE& c : cases) {
        WRAPPER_SLOT slot;
        SLOT_CLIENT client(slot);
        std::string child = slot.add_program("test_child");
        slot.write("job.xml", job_xml(task_xml(child, c.command)));
        EXPECT_EQ(client.run_to_end(), c.status) << slot.log();
        client.drain();
        // The wrapper ends once the client has taken its last report.
        std::vector<TAKEN_REPORT> reports = client.taken_reports();
        ASSERT_FALSE(reports.empty()) << c.command;
        EXPECT_NE(reports.back().text.find("<fraction_done>1.000000e+00</fraction_done>"), std::string::npos)
            << c.command << ": " << reports.back().text;
        EXPECT_TRUE(has_message(slot.log(), "called noxta_finish")) << slot.log();
        EXPECT_EQ(slot.exists("noxta_finish_called"), c.marker) << c.command;
        EXPECT_FALSE(slot.exists("noxta_lockfile")) << c.command;
    }
}

// The runtime's last report, sent while the wrapper finishes, carries the
// job's CPU time as the wrapper reported it, never the wrapper's own.
TEST(RunningLink, TheFinalReportCarriesTheJobsCpuTime) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    slot.write_one_task_job("test_child", "burn 0.6");
    ASSERT_EQ(client.run_to_end(), 0) << slot.log();
    ASSERT_TRUE(client.drain());
    std::vector<TAKEN_REPORT> reports = client.taken_reports();
    ASSERT_GE(reports.size(), 2u);
    double job_cpu = 0, job_checkpoint_cpu = 0;
    for (size_t i = 0; i + 1 < reports.size(); i++) {
        double cpu, checkpoint_cpu, fraction;
        ASSERT_TRUE(parse_report(reports[i].text, cpu, checkpoint_cpu, fraction)) << reports[i].text;
        job_cpu = std::max(job_cpu, cpu);
        job_checkpoint_cpu = std::max(job_checkpoint_cpu, checkpoint_cpu);
    }
    // Wine charges a computing process nothing until it has ended; the
    // ended task's own count is what the wrapper reports at its end.
    if (!running_under_wine()) {
        EXPECT_GE(job_cpu, 0.5) << "the task's burn";
    }
    double final_cpu = -1, final_checkpoint_cpu = -1;
    const std::string& last = reports.back().text;
    ASSERT_EQ(sscanf(last.c_str(), "<current_cpu_time>%lf</current_cpu_time>\n<checkpoint_cpu_time>%lf",
                     &final_cpu, &final_checkpoint_cpu),
              2)
        << last;
    EXPECT_NE(last.find("<fraction_done>1.000000e+00</fraction_done>"), std::string::npos) << last;
    EXPECT_GE(final_cpu, job_cpu) << last;
    EXPECT_GE(final_checkpoint_cpu, job_checkpoint_cpu) << last;
}
