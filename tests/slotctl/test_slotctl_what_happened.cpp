// slotctl tells what the wrapper did, not what it sent: the state line and
// the summary follow the wrapper's log, a busy slot is left as it is, a
// quit during the wait between two starts ends the run at once, and an
// abort, a quit and a lost client are told apart. The wrapper's newer log
// lines are played by test_child ("log TEXT" writes a line with the time
// and its process id, as the wrapper does), the rest by the real wrapper.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/process.h"
#include "tests/slotctl/client_test_support.h"

namespace {

// The words after -- that make test_child say LINE as the wrapper would.
std::vector<std::string> says(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    for (const std::string& l : lines) {
        if (l.compare(0, 6, "sleep ") == 0) {
            words.push_back("sleep");
            words.push_back(l.substr(6));
        } else {
            words.push_back("log");
            words.push_back(l);
        }
    }
    return words;
}

SLOTCTL_RESULT run_with_fake_wrapper(TEST_SLOT& slot, const std::vector<std::string>& options,
                                     const std::vector<std::string>& wrapper_words) {
    std::vector<std::string> args = {"run", "--wrapper", test_support::bin_path("test_child")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(slot.path());
    args.push_back("--");
    args.insert(args.end(), wrapper_words.begin(), wrapper_words.end());
    return run_slotctl(args, slot.path(), 60);
}

// The state words of the plain lines, in order, each once in a row.
std::vector<std::string> states_of(const std::string& output) {
    std::vector<std::string> states;
    std::regex plain("^\\d\\d:\\d\\d:\\d\\d (\\S+) ");
    for (const std::string& line : lines_of(output)) {
        std::smatch m;
        if (!std::regex_search(line, m, plain) || m[1] == "slotctl:") continue;
        if (states.empty() || states.back() != m[1]) states.push_back(m[1]);
    }
    return states;
}

bool in_order(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& s : seen) {
        if (at < wanted.size() && s == wanted[at]) at++;
    }
    return at == wanted.size();
}

}  // namespace

TEST(SlotctlWrapperWords, TheStateAndTheSummaryFollowWhatTheWrapperSays) {
    struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> wrapper;
        std::vector<std::string> states;  // in this order (others may come between)
        std::vector<std::string> shown;
        std::vector<std::string> not_shown;
    } cases[] = {
        {"a suspend shows as sent until the wrapper says it acted",
         {"--at", "0.5", "suspend"},
         {"wrapper: starting", "sleep 2", "wrapper: suspended task worker (client)", "sleep 1.5",
          "wrapper: task worker ended: exit status 0; wall 3.0 s, CPU 0.10 s",
          "wrapper: abort (client): ending the job"},
         {"running", "suspending...", "suspended", "ended"},
         {"slotctl: the wrapper suspended task worker (client)\n",
          "tasks       worker: exit status 0; wall 3.0 s, CPU 0.10 s\n",
          "exit        status 0 without noxta_finish_called: the wrapper aborted the job at the client's request and "
          "ended its tasks; a client gives the job up and does not start it again\n",
          "warnings    none\n"},
         {"suspended?"}},
        {"a suspend during the finish leaves it finishing",
         {"--at", "1", "suspend"},
         {"wrapper: starting", "called noxta_finish", "sleep 2"},
         {"finishing", "ended"},
         {"slotctl: suspend (scripted): the wrapper finishes and has no task to suspend\n"},
         {"suspending...", "suspended"}},
        {"what the wrapper passed over, and a quit on a signal",
         {},
         {"wrapper: starting", "wrapper: skipped input archive in.zip: not in the slot",
          "wrapper: task worker: can't open its standard input in.txt: No such file or directory",
          "wrapper: daemon server ended on its own with exit status 0x1",
          "wrapper: task worker ended: exit status 3; wall 1.5 s, CPU 1.25 s",
          "wrapper: running ./worker (again)", "wrapper: quit (signal SIGTERM): ending the job"},
         {"ended"},
         {"warnings    skipped input archive in.zip: not in the slot\n"
          "              task worker: can't open its standard input in.txt: No such file or directory\n"
          "              daemon server ended on its own with exit status 0x1\n",
          "tasks       worker: exit status 3; wall 1.5 s, CPU 1.25 s\n"
          "              ./worker: had not ended when the wrapper did\n",
          "the wrapper quit on signal SIGTERM and ended its tasks"},
         {}},
        {"a lost client",
         {},
         {"wrapper: starting", "wrapper: client lost (no heartbeat for 30 s): ending the job"},
         {"ended"},
         {"the wrapper lost its client (no heartbeat for 30 s) and ended its tasks"},
         {}},
    };
    for (const auto& c : cases) {
        TEST_SLOT slot;
        slot.write("job.xml", job_file(""));
        SLOTCTL_RESULT r = run_with_fake_wrapper(slot, c.options, says(c.wrapper));
        ASSERT_TRUE(r.ended) << c.name << "\n" << r.output;
        EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.output;
        EXPECT_TRUE(in_order(states_of(r.output), c.states)) << c.name << "\n" << r.output;
        for (const std::string& text : c.shown) EXPECT_NE(r.output.find(text), std::string::npos) << c.name << "\n" << r.output;
        for (const std::string& text : c.not_shown) {
            for (const std::string& state : states_of(r.output)) EXPECT_NE(state, text) << c.name << "\n" << r.output;
        }
    }
}

// A quit or an abort while slotctl waits out a temporary exit's delay ends
// the run then, and so does one sent before the wrapper left: the task is
// not run again.
TEST(SlotctlWrapperWords, AQuitDuringTheWaitBeforeTheNextStartIsActedOnAtOnce) {
    struct {
        std::vector<std::string> options;
        double wrapper_sleep;
        const char* said;
    } cases[] = {
        {{"--at", "1.5", "quit"}, 0, "slotctl: quit (scripted) while waiting to start the wrapper again: no more starts\n"},
        {{"--at", "1.5", "abort"}, 0, "slotctl: abort (scripted) while waiting to start the wrapper again: no more starts\n"},
        {{"--at", "0.2", "quit"}, 1.5, "slotctl: the wrapper left before it took the quit; no more starts\n"},
    };
    for (const auto& c : cases) {
        TEST_SLOT slot;
        slot.write("job.xml", job_file(""));
        slot.write("delay.txt", "600\nWaiting to acquire lock\n");
        double began = monotonic_seconds();
        SLOTCTL_RESULT r = run_with_fake_wrapper(
            slot, c.options,
            {"touch", "ran", "sleep", std::to_string(c.wrapper_sleep), "copy", "delay.txt", "noxta_temporary_exit"});
        ASSERT_TRUE(r.ended) << r.output;
        EXPECT_LT(monotonic_seconds() - began, 30) << "it waited out the delay\n" << r.output;
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("starts      1, elapsed"), std::string::npos) << r.output;
        EXPECT_EQ(slot.read("ran").size(), 1u) << "the wrapper was started again\n" << r.output;
    }
}

// Another wrapper holds the slot's lock: slotctl says who, at once, and
// changes nothing in the slot.
TEST(SlotctlWrapperWords, ABusySlotIsNamedAndLeftAsItIs) {
    TEST_SLOT slot;
    slot.write_one_task_job("test_child", "touch ran");
    slot.write("noxta_finish_called", "");
    CHILD_PROCESS holder;
    ASSERT_TRUE(holder.start({test_support::bin_path("test_child"), "lock", slot.file("noxta_lockfile"), "sleep",
                              "120"}));
    ASSERT_TRUE(test_support::wait_for([&] { return slot.exists("noxta_lockfile"); }, 30));
    // What the holder would have written, had it been a wrapper: Windows,
    // which does not tell who holds a file, names it from here.
    slot.write("stderr.txt", "12:00:00 (" + std::to_string(holder.pid) + "): wrapper: starting\n");
    double began = monotonic_seconds();
    SLOTCTL_RESULT r = run_slotctl({"run", "--events", slot.file("events.jsonl"), slot.path()}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_LT(monotonic_seconds() - began, 20) << "it waited for the lock\n" << r.output;
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find(" is busy: its lock file noxta_lockfile is held by process " + std::to_string(holder.pid)),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Nothing in the slot was changed."), std::string::npos) << r.output;
    for (const char* made : {"init_data.xml", "slotctl.log", "events.jsonl", "ran"}) {
        EXPECT_FALSE(slot.exists(made)) << made << "\n" << r.output;
    }
    EXPECT_TRUE(slot.exists("noxta_finish_called")) << "an earlier start's marker was deleted";
    terminate_pids({holder.pid});
    int status;
    holder.wait(30, status);
    holder.release();
}

// The real wrapper: an abort's summary is not a quit's.
TEST(SlotctlWrapperWords, AnAbortAndAQuitOfTheWrapperAreToldApart) {
    struct {
        const char* event;
        const char* summary;
    } cases[] = {
        {"quit", "exit        status 0 without noxta_finish_called: the wrapper quit "},
        {"abort", "exit        status 0 without noxta_finish_called: the wrapper aborted the job "},
    };
    for (const auto& c : cases) {
        TEST_SLOT slot;
        slot.write_one_task_job("test_child", "pidfile task.pid sleep 120");
        SLOTCTL_RESULT r = run_slotctl({"run", "--at", "1.5", c.event, slot.path()}, slot.path());
        ASSERT_TRUE(r.ended) << r.output;
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(c.summary), std::string::npos) << r.output;
        EXPECT_TRUE(test_support::wait_until_ended(test_support::wait_for_pid_file(slot.file("task.pid"))));
    }
}

// The real wrapper: the hint to slotctl check follows only a failure that
// the check can explain, not every status 1.
TEST(SlotctlWrapperWords, TheHintToCheckComesOnlyAfterAJobFileFailure) {
    struct {
        const char* name;
        std::string job;
        bool hint;
    } cases[] = {
        {"a program that is not in the slot", job_file(task_element("no_such_program", "")), true},
        {"a pattern that selects nothing (the packing fails)",
         job_file(task_element("CHILD", "touch made") +
                  "<zip_output><zipfilename>out.zip</zipfilename><filename>^nothing_has_this_name$</filename>"
                  "</zip_output>\n"),
         false},
    };
    for (const auto& c : cases) {
        TEST_SLOT slot;
        std::string child = slot.add_program("test_child");
        std::string job = c.job;
        size_t at = job.find(">CHILD<");
        if (at != std::string::npos) job.replace(at, 7, ">" + child + "<");
        slot.write("job.xml", job);
        SLOTCTL_RESULT r = run_slotctl({"run", slot.path()}, slot.path());
        ASSERT_TRUE(r.ended) << r.output;
        EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.output;
        EXPECT_EQ(r.output.find("hint        slotctl check ") != std::string::npos, c.hint) << c.name << "\n" << r.output;
    }
}

// The real wrapper's own words for what it passed over become the
// summary's warnings: a missing standard input file, a daemon that ended.
TEST(SlotctlWrapperWords, TheWrappersWarningsAreSummedUp) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_file(task_element(child, "exit 1", "<daemon/>\n") +
                                   task_element(child, "sleep 2.5", "<stdin_filename>missing_input</stdin_filename>\n")));
    SLOTCTL_RESULT r = run_slotctl({"run", slot.path()}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    size_t warnings = r.output.find("\nwarnings    ");
    ASSERT_NE(warnings, std::string::npos) << r.output;
    std::string rest = r.output.substr(warnings);
    EXPECT_NE(rest.find("daemon " + child + " ended on its own with exit status 0x1"), std::string::npos) << r.output;
    EXPECT_NE(rest.find("task " + child + ": can't open its standard input missing_input"), std::string::npos)
        << r.output;
}
