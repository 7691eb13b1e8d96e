// slotctl run with its output not a terminal: its plain lines, its
// JSON-lines log and its summary, scripted kills with --restart, and the
// mistakes it refuses before anything starts.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "client/client_slot.h"
#include "common/build_version.h"
#include "client/wrapper_end.h"
#include "records/app_init_data.h"
#include "common/process.h"
#include "tests/slotctl/client_test_support.h"
#include "tests/slotctl/json_check.h"

namespace {

// One line of the events file, from field name to value. Numbers and booleans are held as text
// too, which is why the tests compare with "0" or "true". at() throws on a field that is not
// there, which fails the test; count() asks whether a field came.
typedef std::map<std::string, std::string> FIELDS;

// Every line of the events file as parsed fields; a line that does not
// parse fails the test.
std::vector<FIELDS> read_events(const std::string& path) {
    std::vector<FIELDS> events;
    for (const std::string& line : lines_of(test_support::read_text(path))) {
        FIELDS fields;
        EXPECT_TRUE(json_check::parse_object(line, fields)) << line;
        events.push_back(fields);
    }
    return events;
}

size_t count_events(const std::vector<FIELDS>& events, const std::string& kind) {
    size_t n = 0;
    for (const FIELDS& e : events) n += e.at("event") == kind;
    return n;
}

}  // namespace

// Follows one good job through the places that report it: the plain lines and the summary on the
// output, and the events file. The job has two tasks, a sleep long enough for running lines to
// show and a touch that makes the file to be archived.
TEST(SlotctlRun, AJobToItsEndInPlainLinesWithItsLogAndSummary) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_file(task_element(child, "sleep 1.5 print done") +
                                   "<zip_output><zipfilename>out.zip</zipfilename><filename>result.*</filename>"
                                   "</zip_output>\n" +
                                   task_element(child, "touch result.txt")));
    std::string events = slot.file("events.jsonl");
    SLOTCTL_RESULT r = run_slotctl({"run", "--events", events, slot.path(), "--", "--nthreads", "2"}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;

    // Plain lines: time-stamped, the state first.
    std::regex plain("^\\d\\d:\\d\\d:\\d\\d (running|ended) .* elapsed \\d+:\\d\\d$");
    // The number of lines depends on timing, as a line comes at most once a second unless the
    // state changes, so only a lower bound is checked.
    size_t plain_lines = 0;
    for (const std::string& line : lines_of(r.output)) plain_lines += std::regex_match(line, plain);
    EXPECT_GE(plain_lines, 2u) << r.output;
    EXPECT_NE(r.output.find("slotctl: started the wrapper (start 1, process "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--- summary ---\nexit        status 0: the job finished (noxta_finish_called is "
                            "present)\nmarkers     noxta_finish_called\nstarts      1, elapsed "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("lock file   released"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("archive     out.zip: 1 member\n              result.txt (1 bytes)\n"), std::string::npos)
        << r.output;

    std::vector<FIELDS> log = read_events(events);
    // Run, start, end and exit are the least that the log of this job can hold. Fatal, because
    // front(), log[1] and back() need the entries.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front().at("event"), "run");
    EXPECT_EQ(log[1].at("event"), "start");
    EXPECT_EQ(count_events(log, "end"), 1u);
    const FIELDS& last = log.back();
    EXPECT_EQ(last.at("event"), "exit");
    EXPECT_EQ(last.at("status"), "0");
    EXPECT_EQ(last.at("finish_called"), "true");
    EXPECT_EQ(last.at("temporary_exit"), "false");
    EXPECT_EQ(last.at("lockfile_gone"), "true");
    EXPECT_EQ(last.at("meaning"), "status 0: the job finished (noxta_finish_called is present)");
    EXPECT_TRUE(last.count("fraction_done"));
    EXPECT_GE(count_events(log, "sent"), 1u);  // heartbeats at least
    // The wrapper's reports, each with its numbers.
    size_t statuses = 0;
    for (const FIELDS& e : log) {
        if (e.at("event") != "received" || e.at("channel") != "status") continue;
        statuses++;
        EXPECT_TRUE(e.count("current_cpu_time") && e.count("fraction_done")) << e.at("message");
    }
    // A report sent while the one before still waits on the channel is lost
    // (the protocol's rule), so only the first ones are sure to come.
    EXPECT_GE(statuses, 1u);
    EXPECT_NE(r.output.find("% done, CPU time "), std::string::npos) << r.output;
    EXPECT_TRUE(std::regex_search(r.output, std::regex(" ended +100\\.0% "))) << "the finish marker says all is done\n"
                                                                      << r.output;
    EXPECT_EQ(slot.read("slotctl.log").find("can't parse"), std::string::npos);
}

// The kill at 4 seconds falls well within the second task's sleep of 8, so the first wrapper
// cannot finish the job. The restarted one has to read the checkpoint, skip the first task and
// bring the second to its end.
TEST(SlotctlRun, AKillWithRestartGoesOnFromTheCheckpoint) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The first task runs once; the kill comes during the second, seconds
    // after the wrapper's once-a-second poll has seen the first one end.
    slot.write("job.xml", job_file(task_element(child, "touch first_runs") + task_element(child, "sleep 8")));
    std::string events = slot.file("events.jsonl");
    SLOTCTL_RESULT r = run_slotctl({"run", "--at", "4", "kill", "--restart", "--events", events, slot.path()},
                                   slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The file's size counts the runs: touch leaves one byte for a run, so a second run of the
    // first task would show as more than one.
    EXPECT_EQ(slot.read("first_runs").size(), 1u) << "the restarted wrapper ran the first task again";
    EXPECT_NE(r.output.find("slotctl: kill (scripted): killed the wrapper"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("slotctl: the wrapper ended: killed by slotctl"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("starts      2, elapsed"), std::string::npos) << r.output;
    std::vector<FIELDS> log = read_events(events);
    EXPECT_EQ(count_events(log, "start"), 2u);
    EXPECT_EQ(count_events(log, "end"), 2u);
    EXPECT_EQ(log.back().at("event"), "exit");
    EXPECT_EQ(log.back().at("finish_called"), "true");
    EXPECT_EQ(log.back().at("starts"), "2");
}

TEST(SlotctlRun, AnEarlierRunsCheckpointIsNamedAndGoneOnFrom) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_file(task_element(child, "touch first_runs") + task_element(child, "touch second_runs")));
    // The checkpoint is written by hand, as if an earlier run had stopped after the first task: 1
    // task done and 2.5 seconds of CPU time, the same two values that slotctl names in its message
    // below.
    slot.write("wrapper_checkpoint.txt", "1 2.500000\n");
    SLOTCTL_RESULT r = run_slotctl({"run", slot.path()}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("slotctl: the slot holds the checkpoint of an earlier run (1 task done, CPU time 2.5 s); "
                            "the wrapper goes on from there, and a fresh slot starts afresh"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(slot.exists("first_runs"));
    EXPECT_TRUE(slot.exists("second_runs"));
}

// The task would sleep for 120 seconds, so it is the scripted quit at 3 seconds that ends the run.
// A quit is an orderly exit, with status 0 and the lock file released, but it leaves no finish
// marker, and that missing marker is how slotctl tells it from a finished job.
TEST(SlotctlRun, ScriptedRequestsGoOutInOrderAndAQuitLeavesWithoutTheMarker) {
    TEST_SLOT slot;
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 120");
    std::string events = slot.file("events.jsonl");
    SLOTCTL_RESULT r = run_slotctl(
        {"run", "--at", "1", "suspend", "--at", "2", "resume", "--at", "3", "quit", "--events", events, slot.path()},
        slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("exit        status 0 without noxta_finish_called"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("lock file   released"), std::string::npos) << r.output;
    // The wrapper of this tree does not confirm: the suspend is shown as sent.
    std::regex suspended("^\\d\\d:\\d\\d:\\d\\d (suspending\\.\\.\\.|suspended[?]?) ");
    // The pattern takes "suspending...", "suspended" and "suspended?" alike, so it holds with or
    // without a confirmation. One such line is enough, as their number depends on timing.
    bool saw_suspended = false;
    for (const std::string& line : lines_of(r.output)) saw_suspended |= std::regex_search(line, suspended);
    EXPECT_TRUE(saw_suspended) << r.output;
    std::vector<std::string> control;
    for (const FIELDS& e : read_events(events)) {
        // Heartbeats are logged as sent too, so the channel has to be checked as well. Comparing
        // the whole list then proves both the order and that nothing else was sent as control.
        if (e.at("event") == "sent" && e.at("channel") == "control") control.push_back(e.at("message"));
    }
    EXPECT_EQ(control, (std::vector<std::string>{"<suspend/>", "<resume/>", "<quit/>"}));
    EXPECT_TRUE(test_support::wait_until_ended(test_support::wait_for_pid_file(slot.file("task.pid"))));
}

// Slow: the wrapper waits 30 seconds for a heartbeat before it leaves.
TEST(SlotctlRun, SlowWithoutHeartbeatsTheWrapperLeavesAndEndsItsTask) {
    TEST_SLOT slot;
    // The sleep of 300 seconds is longer than the 240 allowed for the run, so the task cannot end
    // by itself in time and hide a wrapper that did not leave.
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 300");
    std::string events = slot.file("events.jsonl");
    SLOTCTL_RESULT r = run_slotctl({"run", "--at", "1", "heartbeat-stop", "--events", events, slot.path()},
                                   slot.path(), 240);
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("slotctl: heartbeat-stop (scripted): no more heartbeats; the wrapper should leave within "
                            "30 s"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("exit        status 0 without noxta_finish_called"), std::string::npos) << r.output;
    EXPECT_NE(slot.read("stderr.txt").find("No heartbeat from client for 30 sec - exiting"), std::string::npos)
        << slot.read("stderr.txt");
    EXPECT_TRUE(test_support::wait_until_ended(test_support::wait_for_pid_file(slot.file("task.pid"))));
    // No heartbeat goes out after the stop.
    double stopped = -1;
    // The lines are in the order they were written, so one pass will do: stopped stays negative
    // until the stop is met, and from then on no sent line may be a heartbeat. Other channels may
    // still send.
    for (const FIELDS& e : read_events(events)) {
        if (e.at("event") == "action" && e.at("action") == "heartbeat-stop") stopped = atof(e.at("t").c_str());
        if (stopped >= 0 && e.at("event") == "sent") {
            EXPECT_NE(e.at("channel"), "heartbeat") << e.at("t");
        }
    }
    // Without this the loop would pass on a log that never recorded the stop, having checked
    // nothing.
    EXPECT_GE(stopped, 0);
}

// slotctl runs here as a plain child process, so that the test can kill it with no quit sent. The
// wrapper has two ways to notice: the missing heartbeats after 30 seconds and, given the client's
// pid, the client's absence. The text in stderr.txt proves that it was the second.
TEST(SlotctlRun, WithClientPidTheWrapperLeavesWhenSlotctlIsGone) {
    TEST_SLOT slot;
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 120");
    test_support::TEMP_DIR out_dir;
    std::string out = out_dir.file("out.txt");
    WRAPPER_PROCESS slotctl;
    std::string error;
    ASSERT_TRUE(slotctl.start(test_support::bin_path("slotctl"), {"run", "--client-pid", slot.path()}, slot.path(),
                              out, error))
        << error;
    uint32_t task = test_support::wait_for_pid_file(slot.file("task.pid"));
    ASSERT_NE(task, 0u);
    slotctl.kill();
    WRAPPER_END end;
    ASSERT_TRUE(slotctl.wait(30, end));
    // The wrapper looks for its client every ten seconds, then ends the job.
    EXPECT_TRUE(test_support::wait_until_ended(task, 60)) << "the task outlived its client";
    // The lock file goes when the wrapper leaves by its exit path, so once it is gone the log can
    // be read with the wrapper's reason for leaving in it.
    EXPECT_TRUE(test_support::wait_for([&] { return !slot.exists("noxta_lockfile"); }, 30));
    EXPECT_NE(slot.read("stderr.txt").find("NOXTA client no longer exists - exiting"), std::string::npos)
        << slot.read("stderr.txt");
    // The dead client's segment goes at the slot's next start.
    APP_INIT_DATA aid;
    // The name of the dead client's segment is taken from init_data.xml before the next start,
    // because it is this old segment that is looked for afterwards.
    ASSERT_EQ(read_init_data_file(slot.file("init_data.xml").c_str(), aid), 0);
    char name[SHMEM_NAME_SIZE];
    ASSERT_TRUE(shmem_segment_name(aid.comm_obj_name, name));
    CLIENT_SLOT next;
    next.dir = slot.path();
    slot.write("job.xml", job_file(""));
    std::string start_error;
    ASSERT_TRUE(next.start(test_support::bin_path("wrapper"), {}, slot.file("log.txt"), start_error)) << start_error;
    SHMEM_SEGMENT old;
    // Attaching must fail, which shows that the old segment is gone. If it does attach, the test
    // has failed already, and the segment is detached again so that the test does not hold on to
    // it.
    EXPECT_FALSE(shmem_attach_segment(name, old)) << name;
    if (old.attached()) shmem_detach_segment(old);
    EXPECT_TRUE(next.process.wait(60, end));
}

TEST(SlotctlRun, AFailureShowsTheWrappersOwnWords) {
    TEST_SLOT slot;
    slot.write("job.xml", "<job_desc>\n<task>\n");
    SLOTCTL_RESULT r = run_slotctl({"run", slot.path()}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    // An exit status on POSIX keeps only the low 8 bits, so -112 arrives as 144 (256 - 112);
    // wrapper_status turns it back into the wrapper's own number.
    EXPECT_EQ(wrapper_status(r.exit_code), -112) << r.output;
    EXPECT_NE(r.output.find("exit        status -112: job.xml is not a well-formed job file"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("can't parse job file: -112"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("hint        slotctl check " + slot.path() + " reads job.xml"), std::string::npos)
        << r.output;
}

TEST(SlotctlRun, AFailedTaskShowsWhatTheJobReachedAndTheTasksOwnWords) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The task writes 0.4 to frac and then sleeps 2.5 seconds, which gives the wrapper's
    // once-a-second poll time to read it. Only then does it print its words and exit with 3, while
    // the run as a whole ends with 195.
    slot.write("job.xml", job_file(task_element(child, "fraction frac 0.4 sleep 2.5 print no-input-here exit 3",
                                                "<fraction_done_filename>frac</fraction_done_filename>\n")));
    SLOTCTL_RESULT r = run_slotctl({"run", slot.path()}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 195) << r.output;
    // The finish's report of 100% is not what the job reached.
    std::regex failed("^\\d\\d:\\d\\d:\\d\\d failed +40\\.0% ");
    bool saw_failed = false;
    for (const std::string& line : lines_of(r.output)) saw_failed |= std::regex_search(line, failed);
    EXPECT_TRUE(saw_failed) << r.output;
    EXPECT_NE(r.output.find("exit        status 195: a task ended with a non-zero exit code"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("the finish reports 100% whatever the end; the job did not finish"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("app exit status: 0x3"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("no-input-here"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("hint "), std::string::npos) << r.output;
}

// Each mistake has to be found before a wrapper starts. Exit code 2 is slotctl's own refusal, and
// init_data.xml, which a started run leaves in the slot, must not be there.
TEST(SlotctlRun, MistakesAreRefusedBeforeAnythingStarts) {
    TEST_SLOT slot;
    TEST_SLOT no_job;
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"run", slot.file("missing")}, "there is no slot directory "},
        {{"run", slot.file("job.xml")},
         " is a file; run takes the slot directory that holds job.xml, as in slotctl run " + slot.path()},
        {{"run", no_job.path()}, " has no job.xml; put the job file there (examples/job.xml is one)"},
        {{"run", "--wrapper", slot.file("nothing"), slot.path()}, "no wrapper at "},
        {{"run", "--events", slot.file("no/such/dir/e.jsonl"), slot.path()}, "cannot write the events file "},
        {{"run", "--at", "x", "kill", slot.path()}, "is not a number of seconds"},
    };
    // Written after the table is filled but before the first run, so the row that names job.xml as
    // the slot finds a real file. no_job stays without one, as its row needs.
    slot.write("job.xml", job_file(""));
    for (const auto& c : cases) {
        SLOTCTL_RESULT r = run_slotctl(c.args, slot.path());
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(slot.exists("init_data.xml")) << r.output;
    }
}

TEST(SlotctlRun, HelpAndVersion) {
    TEST_SLOT slot;
    for (const char* command : {"run", "check"}) {
        SLOTCTL_RESULT r = run_slotctl({command, "--help"}, slot.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.output.find(std::string("Usage: slotctl ") + command), std::string::npos) << r.output;
    }
    // Every help fits an 80-column terminal.
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"help", "run"}, {"help", "check"}}) {
        SLOTCTL_RESULT r = run_slotctl(args, slot.path());
        EXPECT_EQ(r.exit_code, 0);
        for (const std::string& line : lines_of(r.output)) EXPECT_LE(line.size(), 79u) << line;
    }
    SLOTCTL_RESULT r = run_slotctl({"--version"}, slot.path());
    EXPECT_EQ(r.exit_code, 0);
    // The version is the whole output, and it is compared with the one built into this test, so
    // the test and slotctl have to come from the same build.
    EXPECT_EQ(r.output, std::string("slotctl ") + noxta_build_version() + "\n");
    r = run_slotctl({"rn"}, slot.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "slotctl: unknown command 'rn'; did you mean 'run'?\nTry 'slotctl --help'.\n");
}
