// slotctl run with its output not a terminal: its plain lines, its
// JSON-lines log and its summary, scripted kills with --restart, and the
// mistakes it refuses before anything starts.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "client/wrapper_end.h"
#include "tests/client/client_test_support.h"
#include "tests/client/json_check.h"

namespace {

// One parsed line of the log by field name. Values are kept as text whatever their JSON type,
// which is why the tests compare a status with "0" and a flag with "true".
typedef std::map<std::string, std::string> FIELDS;

// Every line of the events file as parsed fields; a line that does not
// parse fails the test.
std::vector<FIELDS> read_events(const std::string& path) {
    std::vector<FIELDS> events;
    for (const std::string& line : lines_of(test_support::read_text(path))) {
        FIELDS fields;
        // A bad line is reported with its text and the loop goes on, so one run shows further bad
        // lines too. An ASSERT cannot stand here, since GoogleTest allows it just in functions
        // that return void.
        EXPECT_TRUE(json_check::parse_object(line, fields)) << line;
        events.push_back(fields);
    }
    return events;
}

size_t count_events(const std::vector<FIELDS>& events, const std::string& kind) {
    size_t n = 0;
    // The comparison adds 1 or 0. A line without an "event" field makes at() throw, which fails
    // the test instead of passing for a line of another kind.
    for (const FIELDS& e : events) n += e.at("event") == kind;
    return n;
}

}  // namespace

// Two tasks run to the end: the first sleeps 1.5 s, so the run lasts long enough to be watched,
// and the second leaves result.txt, which the pattern result.* puts into out.zip. The same run is
// then checked from two sides, the printed text and the events file.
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
    // regex_match must cover the whole line. "14:03:59 running worker elapsed 0:01" counts; the
    // summary's "starts      1, elapsed ..." does not, as it has no time stamp in front. The check
    // below is a minimum, so a slow machine that prints more lines still passes.
    size_t plain_lines = 0;
    for (const std::string& line : lines_of(r.output)) plain_lines += std::regex_match(line, plain);
    EXPECT_GE(plain_lines, 2u) << r.output;
    EXPECT_NE(r.output.find("slotctl: started the wrapper (start 1, process "), std::string::npos) << r.output;
    // Searching for the four lines as one string also checks that they follow each other with
    // nothing in between. The string stops after "elapsed " because the time differs from run to
    // run.
    EXPECT_NE(r.output.find("--- summary ---\nexit        status 0: the job finished (noxta_finish_called is "
                            "present)\nmarkers     noxta_finish_called\nstarts      1, elapsed "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("lock file   released"), std::string::npos) << r.output;
    // The size is the single byte that test_child's touch leaves in the file; the kill test below
    // counts runs by the same byte.
    EXPECT_NE(r.output.find("archive     out.zip: 1 member\n              result.txt (1 bytes)\n"), std::string::npos)
        << r.output;

    std::vector<FIELDS> log = read_events(events);
    // This must be an ASSERT: front(), back() and log[1] below are undefined on a log that is too
    // short. Four is the least a full run gives: run, start, end and exit.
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
    EXPECT_TRUE(last.count("cpu_time"));
    EXPECT_GE(count_events(log, "sent"), 1u);  // heartbeats at least
    EXPECT_EQ(slot.read("slotctl.log").find("can't parse"), std::string::npos);
}

// The size of first_runs counts the runs of the first task, as each touch adds a byte. One byte at
// the end means that the second start took the checkpoint and skipped that task; two would mean it
// began the job again.
TEST(SlotctlRun, AKillWithRestartGoesOnFromTheCheckpoint) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The first task runs once; the kill comes during the second.
    slot.write("job.xml", job_file(task_element(child, "touch first_runs") + task_element(child, "sleep 4")));
    std::string events = slot.file("events.jsonl");
    // The kill at 2 s has to fall inside the second task's 4 s sleep. Were that sleep much
    // shorter, the job could be over before the kill, and there would be no restart to look at.
    SLOTCTL_RESULT r = run_slotctl({"run", "--at", "2", "kill", "--restart", "--events", events, slot.path()},
                                   slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(slot.read("first_runs").size(), 1u) << "the restarted wrapper ran the first task again";
    EXPECT_NE(r.output.find("slotctl: kill (scripted): killed the wrapper"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("slotctl: the wrapper ended: killed by slotctl"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("starts      2, elapsed"), std::string::npos) << r.output;
    std::vector<FIELDS> log = read_events(events);
    // The killed wrapper gets its own end line, so starts and ends stay paired, while the exit
    // line comes last and speaks for the whole run.
    EXPECT_EQ(count_events(log, "start"), 2u);
    EXPECT_EQ(count_events(log, "end"), 2u);
    EXPECT_EQ(log.back().at("event"), "exit");
    EXPECT_EQ(log.back().at("finish_called"), "true");
    EXPECT_EQ(log.back().at("starts"), "2");
}

// The job file breaks off with both elements open. The wrapper does start and fails on it itself,
// so its status reaches the caller of slotctl, unlike the mistakes in the next test, which give 2.
TEST(SlotctlRun, AFailureShowsTheWrappersOwnWords) {
    TEST_SLOT slot;
    slot.write("job.xml", "<job_desc>\n<task>\n");
    SLOTCTL_RESULT r = run_slotctl({"run", slot.path()}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    // POSIX keeps the low 8 bits of an exit status, so -112 arrives there as 144 (256 - 112).
    // wrapper_status turns it back, and the test can expect the same number on both platforms.
    EXPECT_EQ(wrapper_status(r.exit_code), -112) << r.output;
    EXPECT_NE(r.output.find("exit        status -112: job.xml is not a well-formed job file"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("can't parse job file: -112"), std::string::npos) << r.output;
}

TEST(SlotctlRun, MistakesAreRefusedBeforeAnythingStarts) {
    TEST_SLOT slot;
    TEST_SLOT no_job;
    struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"run", slot.file("missing")}, "there is no slot directory "},
        {{"run", no_job.path()}, " has no job.xml; put the job file there (examples/job.xml is one)"},
        {{"run", "--wrapper", slot.file("nothing"), slot.path()}, "no wrapper at "},
        {{"run", "--events", slot.file("no/such/dir/e.jsonl"), slot.path()}, "cannot write the events file "},
        {{"run", "--at", "x", "kill", slot.path()}, "is not a number of seconds"},
    };
    // The main slot gets a valid, empty job after the table is built but before a case runs. The
    // cases that use it therefore have one mistake each, and just no_job lacks the file.
    slot.write("job.xml", job_file(""));
    for (const auto& c : cases) {
        SLOTCTL_RESULT r = run_slotctl(c.args, slot.path());
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // The absence of init_data.xml is the sign that nothing was prepared in the slot: a
        // refusal has to come before the first file is written there.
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
    SLOTCTL_RESULT r = run_slotctl({"--version"}, slot.path());
    EXPECT_EQ(r.exit_code, 0);
    // Help texts are searched for one phrase, but here and for the unknown command the whole
    // output is compared, so an extra line, even a warning, fails the test.
    EXPECT_EQ(r.output, "slotctl " NOXTA_VERSION "\n");
    r = run_slotctl({"rn"}, slot.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "slotctl: unknown command 'rn'; did you mean 'run'?\nTry 'slotctl --help'.\n");
}
