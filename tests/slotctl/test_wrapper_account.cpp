// What slotctl shows and sums up from the wrapper's log beside what it
// sent: the state confirmed by the wrapper's words, unconfirmed from an
// older wrapper, and the task accounts, warnings and causes of the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slotctl/wrapper_account.h"

namespace {

// The number itself does not matter: begin_start is told it, and lines that carry another id are
// ignored.
const uint32_t WRAPPER_PID = 4312;

// Builds a log line with the wrapper's prefix, such as "14:03:59 (4312): wrapper: starting". The
// time is fixed, as the tests pass their own clock to state.
std::string line_of(const std::string& message, uint32_t pid = WRAPPER_PID) {
    return "14:03:59 (" + std::to_string(pid) + "): " + message;
}

// Returns the line slotctl would show, empty when there is none. The parse result is not checked,
// so lines without a prefix reach take as well.
std::string take(WRAPPER_ACCOUNT& a, const std::string& text) {
    WRAPPER_LOG_LINE line;
    parse_wrapper_log_line(text, line);
    return a.take(line);
}

// For a wrapper that is past its start: the second argument of state is true here, and the first
// test calls state itself where it needs false.
RUN_STATE state_at(const WRAPPER_ACCOUNT& a, double now, bool* unconfirmed = nullptr) {
    bool u = false;
    RUN_STATE s = a.state(now, true, u);
    if (unconfirmed) *unconfirmed = u;
    return s;
}

}  // namespace

TEST(WrapperAccount, TheStateIsWhatTheWrapperSaysItDid) {
    WRAPPER_ACCOUNT a;
    a.begin_start(1, WRAPPER_PID);
    bool unconfirmed = true;
    EXPECT_EQ(a.state(0, false, unconfirmed), RUN_STARTING);
    take(a, line_of("Can't acquire lockfile (11) - waiting 35s"));
    EXPECT_EQ(a.state(1, false, unconfirmed), RUN_LOCK_WAIT) << "not running while it waits for the lock";
    take(a, line_of("wrapper: starting"));
    EXPECT_EQ(state_at(a, 36), RUN_RUNNING);

    a.ask_suspend(40);
    // The request alone moves the state only to suspending; the wrapper's own line below makes it
    // suspended.
    EXPECT_EQ(state_at(a, 40.1), RUN_SUSPENDING);
    EXPECT_EQ(take(a, line_of("wrapper: suspended task worker (client)")),
              "slotctl: the wrapper suspended task worker (client)");
    EXPECT_EQ(state_at(a, 40.2, &unconfirmed), RUN_SUSPENDED);
    EXPECT_FALSE(unconfirmed);
    a.ask_resume(50);
    // A wrapper known to confirm is waited for, however long it takes.
    EXPECT_EQ(state_at(a, 50 + 10 * CONFIRM_GRACE_SECONDS), RUN_RESUMING);
    take(a, line_of("wrapper: resumed task worker (client)"));
    EXPECT_EQ(state_at(a, 80), RUN_RUNNING);
    // The wrapper's own suspension (a signal) shows without a request.
    take(a, line_of("wrapper: suspended task worker (signal SIGTSTP)"));
    EXPECT_EQ(state_at(a, 81), RUN_SUSPENDED);
    take(a, line_of("wrapper: resumed task worker (signal SIGCONT)"));

    // A suspend that comes during the finish changes nothing there.
    take(a, line_of("called noxta_finish"));
    a.ask_suspend(90);
    // Looked at soon after the request and again 9 seconds after it, so that a late change would
    // show too.
    EXPECT_EQ(state_at(a, 90.5), RUN_FINISHING);
    EXPECT_EQ(state_at(a, 99), RUN_FINISHING);
}

TEST(WrapperAccount, AnOlderWrapperLeavesTheStateToWhatWasSentUnconfirmed) {
    WRAPPER_ACCOUNT a;
    a.begin_start(1, WRAPPER_PID);
    take(a, line_of("wrapper: starting"));
    a.ask_suspend(10);
    bool unconfirmed = true;
    // Within the grace time the wrapper may still answer, so the state is in between and not yet
    // marked unconfirmed.
    EXPECT_EQ(state_at(a, 10 + CONFIRM_GRACE_SECONDS / 2, &unconfirmed), RUN_SUSPENDING);
    EXPECT_FALSE(unconfirmed);
    // This wrapper has never confirmed a suspend or a resume, so once the grace time is over the
    // request is taken as done, but marked.
    EXPECT_EQ(state_at(a, 10 + CONFIRM_GRACE_SECONDS + 0.1, &unconfirmed), RUN_SUSPENDED);
    EXPECT_TRUE(unconfirmed);
    a.ask_resume(20);
    EXPECT_EQ(state_at(a, 20.5), RUN_RESUMING);
    EXPECT_EQ(state_at(a, 20 + CONFIRM_GRACE_SECONDS + 0.1, &unconfirmed), RUN_RUNNING);
    EXPECT_TRUE(unconfirmed);
    a.ask_end(REQUEST_ABORT);
    EXPECT_EQ(state_at(a, 30, &unconfirmed), RUN_ABORTING);
    END_CAUSE cause = a.cause();
    // With no word from the wrapper about its end, the cause is what slotctl sent, and the source
    // names slotctl.
    EXPECT_EQ(cause.request, REQUEST_ABORT);
    EXPECT_FALSE(cause.confirmed);
    EXPECT_EQ(cause.source, "slotctl");
}

// Prefixed lines of another process (a task's output that looks like the
// wrapper's, an earlier start) are not the wrapper's word.
TEST(WrapperAccount, OnlyTheWrappersOwnLinesCount) {
    WRAPPER_ACCOUNT a;
    a.begin_start(2, WRAPPER_PID);
    take(a, line_of("wrapper: starting"));
    a.ask_suspend(1);
    // Process 99 is not the wrapper of this start: nothing is shown, and the checks below find
    // state, tasks and cause unchanged.
    EXPECT_EQ(take(a, line_of("wrapper: suspended task worker (client)", 99)), "");
    EXPECT_EQ(take(a, line_of("wrapper: quit (client): ending the job", 99)), "");
    EXPECT_EQ(take(a, line_of("wrapper: task worker ended: exit status 0; wall 1.0 s, CPU 1.00 s", 99)), "");
    EXPECT_EQ(state_at(a, 1.5), RUN_SUSPENDING);
    EXPECT_TRUE(a.tasks.empty());
    EXPECT_EQ(a.cause().request, REQUEST_NONE);
}

TEST(WrapperAccount, TasksWarningsAndTheCauseOverTwoStarts) {
    WRAPPER_ACCOUNT a;
    a.begin_start(1, 100);
    take(a, line_of("wrapper: starting", 100));
    EXPECT_EQ(take(a, line_of("wrapper: skipped input archive in.zip: not in the slot", 100)),
              "slotctl: warning: skipped input archive in.zip: not in the slot");
    take(a, line_of("wrapper: running ./worker (first)", 100));
    // The unprefixed line of a missing standard input counts once its
    // task's own line, which names the file, has not come.
    take(a, "Error: startup_info.hStdInput is NULL");
    take(a, line_of("wrapper: task worker: can't open its standard input in.txt: No such file or directory", 100));
    EXPECT_EQ(take(a, line_of("wrapper: task worker ended: exit status 0; wall 2.0 s, CPU 1.50 s", 100)),
              "slotctl: task worker ended: exit status 0; wall 2.0 s, CPU 1.50 s");
    take(a, line_of("wrapper: daemon server ended on its own with exit status 0x1", 100));
    take(a, line_of("wrapper: running ./worker (second)", 100));
    take(a, line_of("wrapper: quit (signal SIGTERM): ending the job", 100));
    // The first launch has its end line, the second has none when the wrapper quits, so the task
    // still counts as running.
    EXPECT_EQ(a.running_task, "./worker");
    END_CAUSE first = a.cause();
    EXPECT_EQ(first.request, REQUEST_QUIT);
    EXPECT_EQ(first.source, "signal SIGTERM");
    EXPECT_TRUE(first.confirmed);

    // A new start clears the cause, while tasks, launches and warnings go on adding up over the
    // run.
    a.begin_start(2, 200);
    EXPECT_EQ(a.cause().request, REQUEST_NONE) << "a new start has its own end";
    take(a, line_of("wrapper: starting", 200));
    // The same text as in start 1, so it raises that warning's count to 2 and adds no new entry.
    take(a, line_of("wrapper: daemon server ended on its own with exit status 0x1", 200));
    // No line of this start names the file, so this one becomes a warning with a general text.
    take(a, "Error: startup_info.hStdInput is NULL");
    take(a, line_of("wrapper: task worker ended: exit status 137, killed by signal 9, SIGKILL; wall 0.5 s, CPU "
                    "0.00 s",
                    200));
    // Worded differently from "client lost", yet it leads to the same cause, with the 30 seconds
    // taken into the source.
    take(a, line_of("No heartbeat from client for 30 sec - exiting", 200));
    a.end_start();

    ASSERT_EQ(a.tasks.size(), 2u);
    EXPECT_EQ(a.tasks[0].start, 1);
    EXPECT_EQ(a.tasks[1].start, 2);
    EXPECT_EQ(a.tasks[1].exit_status, 137);
    // The status text is split after the number: 137 goes to exit_status, the rest, with its
    // leading comma, to exit_more.
    EXPECT_EQ(a.tasks[1].exit_more, ", killed by signal 9, SIGKILL");
    EXPECT_EQ(a.launches, 2);
    // Six lines gave warnings: the two about the daemon are merged, and in start 1 the line that
    // names the file replaces the one without a prefix, which leaves four.
    ASSERT_EQ(a.warnings.size(), 4u);
    EXPECT_EQ(a.warnings[0].text, "skipped input archive in.zip: not in the slot");
    EXPECT_EQ(a.warnings[1].text, "task worker: can't open its standard input in.txt: No such file or directory");
    EXPECT_EQ(a.warnings[2].text, "daemon server ended on its own with exit status 0x1");
    EXPECT_EQ(a.warnings[2].count, 2);
    EXPECT_EQ(a.warnings[3].text,
              "a task's standard input file could not be opened (startup_info.hStdInput is NULL)");
    END_CAUSE second = a.cause();
    EXPECT_EQ(second.request, REQUEST_CLIENT_LOST);
    EXPECT_EQ(second.source, "no heartbeat for 30 s");
    EXPECT_TRUE(second.confirmed);
}
