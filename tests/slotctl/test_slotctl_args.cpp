// slotctl's command line: what it accepts, and what it says to the rest.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "slotctl/slotctl_args.h"
#include "slotctl/slotctl_help.h"

namespace {

// Splits at whitespace only, with no quoting, so a word in the tables below can neither hold a
// blank nor be empty. An empty value has to be written as in --events=, and the line "" gives no
// words at all, which stands for slotctl called without arguments.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::stringstream ss(line);
    std::string w;
    while (ss >> w) words.push_back(w);
    return words;
}

}  // namespace

// One command line mixes what the parser has to keep apart: options before and after the slot, a
// value after = or as the next word, and an --at that takes two words. The slot is the one word
// left that belongs to no option. Everything after -- goes to the wrapper as it stands.
TEST(SlotctlArgs, RunReadsEveryOption) {
    SLOTCTL_ARGS args;
    std::string error;
    ASSERT_TRUE(parse_slotctl_args(words_of("run --at 6 resume --wrapper=/x/wrapper --at 2.5 suspend --restart "
                                            "--max-delay 3 --client-pid --events e.jsonl --project-dir /p "
                                            "myslot --at 6 quit -- --nthreads 4 --at"),
                                   args, error))
        << error;
    EXPECT_EQ(args.command, SLOTCTL_RUN);
    const RUN_ARGS& run = args.run;
    EXPECT_EQ(run.slot, "myslot");
    EXPECT_EQ(run.wrapper, "/x/wrapper");
    EXPECT_TRUE(run.restart);
    EXPECT_TRUE(run.client_pid);
    EXPECT_EQ(run.max_delay, 3);
    EXPECT_EQ(run.events_file, "e.jsonl");
    EXPECT_EQ(run.project_dir, "/p");
    // Fatal, since the lines below index the events. There are three, not four: the --at after --
    // is no event.
    ASSERT_EQ(run.events.size(), 3u);
    // In time order; equal times keep their order.
    EXPECT_EQ(run.events[0].at, 2.5);
    EXPECT_EQ(run.events[0].event, EVENT_SUSPEND);
    // The events were given as 6 resume, 2.5 suspend, 6 quit. The suspend moves to the front and
    // the two at 6 stay as given, so the job is resumed before it is told to quit; an unstable
    // sort could swap them.
    EXPECT_EQ(run.events[1].event, EVENT_RESUME);
    EXPECT_EQ(run.events[2].event, EVENT_QUIT);
    // The last --at has no SECONDS and EVENT behind it, so the parse would have failed had it been
    // read as an option.
    EXPECT_EQ(run.wrapper_args, (std::vector<std::string>{"--nthreads", "4", "--at"}));
}

// A request for help wins wherever it stands, even behind a complete run with its slot and event,
// and the command it was found in becomes the topic. Rows that ask for no help expect SLOTCTL_HELP
// as the topic, its default.
TEST(SlotctlArgs, DefaultsAndHelpEverywhere) {
    struct {
        const char* line;
        SLOTCTL_COMMAND command;
        SLOTCTL_COMMAND topic;
    } cases[] = {
        {"", SLOTCTL_HELP, SLOTCTL_HELP},
        {"--help", SLOTCTL_HELP, SLOTCTL_HELP},
        {"-h", SLOTCTL_HELP, SLOTCTL_HELP},
        {"help run", SLOTCTL_HELP, SLOTCTL_RUN},
        {"help check", SLOTCTL_HELP, SLOTCTL_CHECK},
        {"run --help", SLOTCTL_HELP, SLOTCTL_RUN},
        {"run myslot --at 1 kill -h", SLOTCTL_HELP, SLOTCTL_RUN},
        {"check --help", SLOTCTL_HELP, SLOTCTL_CHECK},
        {"--version", SLOTCTL_VERSION, SLOTCTL_HELP},
        {"run slot", SLOTCTL_RUN, SLOTCTL_HELP},
        {"check job.xml", SLOTCTL_CHECK, SLOTCTL_HELP},
    };
    for (const auto& c : cases) {
        SLOTCTL_ARGS args;
        std::string error;
        ASSERT_TRUE(parse_slotctl_args(words_of(c.line), args, error)) << c.line << ": " << error;
        EXPECT_EQ(args.command, c.command) << c.line;
        EXPECT_EQ(args.help_topic, c.topic) << c.line;
    }
    SLOTCTL_ARGS args;
    std::string error;
    ASSERT_TRUE(parse_slotctl_args(words_of("run slot"), args, error));
    EXPECT_TRUE(args.run.wrapper.empty());
    // A negative delay marks that none was given: the command line takes only 0 or more, so no
    // value from a user can be mistaken for it.
    EXPECT_LT(args.run.max_delay, 0);
    EXPECT_FALSE(args.run.restart);
    EXPECT_FALSE(args.run.client_pid);
    EXPECT_TRUE(args.run.events.empty());
    for (SLOTCTL_COMMAND topic : {SLOTCTL_HELP, SLOTCTL_RUN, SLOTCTL_CHECK}) {
        EXPECT_NE(std::string(slotctl_help_text(topic)).find("Examples:"), std::string::npos);
    }
}

// The messages are compared whole, so a change of wording in the parser needs the same change
// here. The parser gives the bare message; slotctl itself puts its name in front and adds the line
// that points to --help.
TEST(SlotctlArgs, MistakesAreNamedWithAWayOut) {
    struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"rn slot", "unknown command 'rn'; did you mean 'run'?"},
        {"chekc x", "unknown command 'chekc'; did you mean 'check'?"},
        {"frobnicate", "unknown command 'frobnicate'; the commands are run and check"},
        {"--slot x", "unknown option '--slot'; a command comes first, as in slotctl run SLOT or slotctl check "
                     "JOB_FILE"},
        {"--restart x", "--restart is an option of run; put it after the command, as in slotctl run --restart SLOT"},
        {"--events=e.jsonl x", "--events is an option of run; put it after the command, as in slotctl run "
                               "--events=e.jsonl SLOT"},
        {"help me", "no help on 'me'; the commands are run and check"},
        {"run", "which slot? Name the slot directory, as in slotctl run build/demo-slot"},
        {"run a b", "one slot directory only ('a' and 'b'); words for the wrapper go after --, as in slotctl run a "
                    "-- b"},
        {"run slot --nthreads 4", "unknown option '--nthreads'; words for the wrapper go after --, as in slotctl "
                                  "run SLOT -- --nthreads"},
        {"run slot --at 5", "--at needs SECONDS and EVENT, as in --at 5 suspend"},
        {"run slot --at soon suspend", "--at soon: 'soon' is not a number of seconds (0 or more, such as 5 or 2.5)"},
        {"run slot --at -1 suspend", "--at -1: '-1' is not a number of seconds (0 or more, such as 5 or 2.5)"},
        {"run slot --at 5 pause", "--at 5 pause: unknown event 'pause'; the events are suspend, resume, quit, "
                                  "abort, kill, heartbeat-stop"},
        {"run slot --max-delay", "--max-delay needs a number of seconds, as in --max-delay 5"},
        {"run slot --max-delay x", "--max-delay: 'x' is not a number of seconds (0 or more)"},
        {"run slot --wrapper", "--wrapper needs a file name, as in --wrapper build/linux/bin/wrapper"},
        {"run slot --events=", "--events needs a file name, as in --events run.jsonl"},
        {"run slot --project-dir", "--project-dir needs a directory, as in --project-dir /path/to/project"},
        {"check", "which job file? Name it, as in slotctl check myslot/job.xml"},
        {"check a.xml b.xml", "one job file at a time ('a.xml' and 'b.xml')"},
        {"check -v a.xml", "unknown option '-v'"},
    };
    for (const auto& c : cases) {
        SLOTCTL_ARGS args;
        std::string error;
        EXPECT_FALSE(parse_slotctl_args(words_of(c.line), args, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}
