// Many slots of one host at once, each with its own segment and client, and
// clients that die under their wrappers. Slow: 32 jobs at once, and the
// wrappers honour the 30 s heartbeat wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "link/shmem.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

const int SLOTS = 32;

// The fraction of a report; false if it has none.
bool fraction_of(const std::string& text, double& fraction) {
    size_t at = text.find("<fraction_done>");
    return at != std::string::npos && sscanf(text.c_str() + at, "<fraction_done>%lf", &fraction) == 1;
}

// Removes the segment that a killed client left for slot: the one named in
// the slot's init_data.xml.
void remove_left_segment(const WRAPPER_SLOT& slot) {
    std::string text = slot.read("init_data.xml");
    size_t from = text.find("<comm_obj_name>"), to = text.find("</comm_obj_name>");
    if (from == std::string::npos || to == std::string::npos) return;
    from += strlen("<comm_obj_name>");
    char name[SHMEM_NAME_SIZE];
    if (shmem_segment_name(text.substr(from, to - from).c_str(), name)) shmem_remove_segment(name);
}

// Median and largest of a list of seconds.
void print_seconds(const char* what, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    printf("%s: median %.2f s, max %.2f s over %d slots\n", what, seconds[seconds.size() / 2], seconds.back(),
           (int)seconds.size());
}

}  // namespace

// Slot k's task says its fraction is (k + 1) / 64, a value no other slot
// has: each client takes only its own slot's reports, and each job ends whole.
TEST(ManySlots, SlowThirtyTwoAtOnceEachStatusGoesToItsOwnClient) {
    std::vector<std::unique_ptr<WRAPPER_SLOT>> slots;
    std::vector<std::unique_ptr<SLOT_CLIENT>> clients;
    for (int k = 0; k < SLOTS; k++) {
        slots.emplace_back(new WRAPPER_SLOT);
        WRAPPER_SLOT& slot = *slots.back();
        clients.emplace_back(new SLOT_CLIENT(slot));
        std::string child = slot.add_program("test_child");
        char fraction[32];
        snprintf(fraction, sizeof(fraction), "%.6f", (k + 1) / 64.0);
        slot.write("job.xml", job_xml(task_xml(child,
                                               std::string("fraction frac.txt ") + fraction + " sleep 4 args out_" +
                                                   std::to_string(k) + ".dat",
                                               "<fraction_done_filename>frac.txt</fraction_done_filename>")));
    }
    for (auto& client : clients) ASSERT_TRUE(client->start());

    std::set<std::string> segments;
    for (int k = 0; k < SLOTS; k++) {
        int status = -1;
        ASSERT_TRUE(clients[k]->wait(300, status)) << "slot " << k;
        EXPECT_EQ(status, 0) << "slot " << k << "\n" << slots[k]->log();
        segments.insert(clients[k]->segment_name());
    }
    EXPECT_EQ(segments.size(), (size_t)SLOTS) << "two slots shared a segment";
    for (auto& client : clients) ASSERT_TRUE(client->drain());
    for (int k = 0; k < SLOTS; k++) {
        WRAPPER_SLOT& slot = *slots[k];
        double own = (k + 1) / 64.0;
        bool seen_own = false;
        for (const TAKEN_REPORT& r : clients[k]->taken_reports()) {
            double fraction;
            ASSERT_TRUE(fraction_of(r.text, fraction)) << r.text;
            // Before the task's file is read, its own figure, then the end.
            bool ok = fraction == 0 || fraction == 1.0 || std::abs(fraction - own) < 1e-6;
            EXPECT_TRUE(ok) << "slot " << k << " was told " << fraction;
            seen_own = seen_own || std::abs(fraction - own) < 1e-6;
        }
        EXPECT_TRUE(seen_own) << "slot " << k;
        std::string out = "out_" + std::to_string(k) + ".dat";
        std::vector<std::string> args = lines_of(slot.read(out));
        EXPECT_FALSE(args.empty() || args.back() != out) << "slot " << k << ": " << slot.read(out);
        EXPECT_TRUE(slot.exists("noxta_finish_called")) << "slot " << k;
    }
}

namespace {

struct CLIENT_LOSS_CASE {
    const char* name;
    bool watch_pid;       // slotctl --client-pid; else the wrapper watches heartbeats
    double at_least;      // seconds the wrapper must wait before it gives up on the client
    const char* message;  // what the wrapper says
};

const CLIENT_LOSS_CASE LOSS_CASES[] = {
    {"ProcessId", true, 0, "NOXTA client no longer exists - exiting"},
    {"Heartbeat", false, 30, "No heartbeat from client for 30 sec - exiting"},
};

void PrintTo(const CLIENT_LOSS_CASE& c, std::ostream* os) { *os << c.name; }

struct ClientKilled : ::testing::TestWithParam<CLIENT_LOSS_CASE> {};

}  // namespace

// slotctl plays each slot's client in a process of its own; all 32 are
// killed with no warning while their tasks run. Each wrapper notices by the
// client's process id or by the heartbeats that stop, and ends with its
// task; nothing of the job is left running.
TEST_P(ClientKilled, SlowEveryWrapperNoticesAndLeavesNothingRunning) {
    const CLIENT_LOSS_CASE& c = GetParam();
    std::vector<std::unique_ptr<WRAPPER_SLOT>> slots;
    std::vector<CHILD_PROCESS> clients(SLOTS);
    for (int k = 0; k < SLOTS; k++) {
        slots.emplace_back(new WRAPPER_SLOT);
        WRAPPER_SLOT& slot = *slots.back();
        slot.write_one_task_job("test_child", "pidfile task.pid sleep 300");
        std::vector<std::string> argv = {bin_path("slotctl"), "run"};
        if (c.watch_pid) argv.push_back("--client-pid");
        argv.push_back(slot.dir.path.string());
        ASSERT_TRUE(clients[k].start(argv, "", slot.file("client_log.txt"))) << k;
    }
    std::vector<uint32_t> tasks(SLOTS), wrappers(SLOTS);
    for (int k = 0; k < SLOTS; k++) {
        tasks[k] = slots[k]->pid_in("task.pid");
        ASSERT_NE(tasks[k], 0u) << "slot " << k << "\n" << slots[k]->log();
        PROCESS_RECORD task;
        ASSERT_TRUE(read_process_record(tasks[k], task));
        wrappers[k] = task.parent_pid;
    }

    std::vector<uint32_t> client_pids;
    for (CHILD_PROCESS& client : clients) client_pids.push_back(client.pid);
    terminate_pids(client_pids);
    double killed_at = monotonic_seconds();
    for (CHILD_PROCESS& client : clients) {
        int status;
        EXPECT_TRUE(client.wait(30, status));
        client.release();
    }
    std::vector<double> noticed(SLOTS, -1);
    wait_for(
        [&] {
            bool all = true;
            for (int k = 0; k < SLOTS; k++) {
                if (noticed[k] < 0 && !process_is_running(wrappers[k])) noticed[k] = monotonic_seconds() - killed_at;
                all = all && noticed[k] >= 0;
            }
            return all;
        },
        c.at_least + 120);
    for (auto& slot : slots) remove_left_segment(*slot);
    for (int k = 0; k < SLOTS; k++) {
        WRAPPER_SLOT& slot = *slots[k];
        ASSERT_GE(noticed[k], 0) << "the wrapper of slot " << k << " still runs";
        EXPECT_GE(noticed[k], c.at_least - 1) << "slot " << k;
        EXPECT_TRUE(has_message(slot.read("stderr.txt"), c.message)) << slot.read("stderr.txt");
        EXPECT_FALSE(process_is_running(tasks[k])) << "the task of slot " << k << " still runs";
        EXPECT_FALSE(slot.exists("noxta_lockfile")) << "slot " << k;
        EXPECT_FALSE(slot.exists("noxta_finish_called")) << "slot " << k;
    }
    print_seconds((std::string("client killed, wrappers gone after (") + c.name + ")").c_str(), noticed);
}

INSTANTIATE_TEST_SUITE_P(Clients, ClientKilled, ::testing::ValuesIn(LOSS_CASES),
                         [](const ::testing::TestParamInfo<CLIENT_LOSS_CASE>& info) {
                             return std::string(info.param.name);
                         });
