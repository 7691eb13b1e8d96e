// What an end of the wrapper means, from its exit status and the markers.
#include <gtest/gtest.h>

#include <string>

#include "client/wrapper_end.h"

namespace {

// An end with this exit code and the defaults elsewhere. Ends by a signal are built from it by
// setting the signal fields afterwards.
WRAPPER_END exited(int code) {
    WRAPPER_END e;
    e.exit_code = code;
    return e;
}

}  // namespace

// Runs one table through both functions: classify_end for the kind, describe_end for the words.
// The exit code alone does not decide. Status 0 has three kinds depending on the markers, while
// status 1 stays a failure even with the finish marker present.
TEST(WrapperEnd, KindAndMeaningOfEachEnd) {
    SLOT_MARKERS none, finished, temporary;
    finished.finish_called = true;
    temporary.temporary_exit = true;
    temporary.temporary_delay = 600;
    temporary.delay_readable = true;
    temporary.temporary_reason = "Waiting to acquire lock";
    // 137 is 128 + 9, the usual way to report an end by SIGKILL. The killed flag is what makes
    // this END_KILLED; the next end, 139 for signal 11, goes without the flag and counts as a
    // crash of the wrapper.
    WRAPPER_END killed = exited(137);
    killed.signalled = true;
    killed.signal = 9;
    killed.killed = true;
    WRAPPER_END segv = exited(139);
    segv.signalled = true;
    segv.signal = 11;

    // Some codes are the low byte of a negative status and are shown as that status: 148 - 256 =
    // -108, 59 - 256 = -197, 108 - 256 = -148. Others, such as 195, 194 and 77, must stay as they
    // are, so subtracting 256 from large codes would not do. -112 comes in whole and gives the
    // same text as it would from its low byte.
    struct {
        WRAPPER_END end;
        SLOT_MARKERS markers;
        END_KIND kind;
        const char* meaning;
    } cases[] = {
        {exited(0), finished, END_FINISHED, "status 0: the job finished (noxta_finish_called is present)"},
        {exited(0), temporary, END_TEMPORARY_EXIT,
         "status 0: a temporary exit; start again after 600 s (Waiting to acquire lock)"},
        {exited(0), none, END_LEFT,
         "status 0 without noxta_finish_called: the wrapper ended its tasks and left (a quit or abort, or the "
         "client was gone); a new start goes on from the checkpoint"},
        {exited(195), none, END_FAILED, "status 195: a task ended with a non-zero exit code or was killed"},
        {exited(148), none, END_FAILED,
         "status -108: job.xml cannot be opened, or the slot's lock file stayed busy and the temporary-exit marker "
         "could not be written"},
        {exited(59), none, END_FAILED,
         "status -197: the wrapper faulted, or broke into the crash report, after the client asked it to abort"},
        {exited(-112), none, END_FAILED, "status -112: job.xml is not a well-formed job file"},
        {exited(108), none, END_FAILED, "status -148: a task or daemon cannot be started"},
        {exited(194), none, END_FAILED, "status 194: an abort request was pending when a checkpoint write ended"},
        {exited(1), finished, END_FAILED,
         "status 1: the checkpoint names more finished tasks than the job has, an archive step failed, a pattern "
         "of the job file did not compile, or a task's program file is missing"},
        {exited(77), none, END_FAILED, "status 77: not a status the wrapper ends with"},
        {killed, none, END_KILLED, "killed by slotctl"},
        {segv, none, END_CRASHED,
         "ended by signal 11 (SIGSEGV): the wrapper itself faulted (its crash report is in stderr.txt)"},
        {exited((int)0xC0000005u), none, END_CRASHED,
         "exception 0xC0000005: the wrapper itself faulted (its crash report is in stderr.txt)"},
        {exited((int)0x40000015u), none, END_CRASHED,
         "exception 0x40000015: the wrapper itself faulted (its crash report is in stderr.txt)"},
    };
    // The two exception codes are cast to int, where 0xC0000005 becomes negative and 0x40000015
    // stays positive. Both must be taken for exceptions and printed as eight hexadecimal digits,
    // so the sign cannot be the test for a crash.
    for (const auto& c : cases) {
        EXPECT_EQ(classify_end(c.end, c.markers), c.kind) << c.meaning;
        char out[512];
        // An empty END_CAUSE means that nothing is known about why the wrapper left, which gives
        // the status 0 row without markers its general wording.
        describe_end(c.end, c.markers, END_CAUSE(), out, sizeof(out));
        EXPECT_STREQ(out, c.meaning);
    }
    // A kill that slotctl did itself and a wrapper that left with status 0 are not failures,
    // although in neither case did the job finish.
    EXPECT_TRUE(end_is_failure(END_FAILED));
    EXPECT_TRUE(end_is_failure(END_CRASHED));
    EXPECT_FALSE(end_is_failure(END_KILLED));
    EXPECT_FALSE(end_is_failure(END_LEFT));
}

// temporary_delay is not to be shown as a number when delay_readable is not set, or a broken
// marker would read as a delay of 0 s. With no reason given, the parentheses are left out as well.
TEST(WrapperEnd, ATemporaryExitWithoutAReadableDelaySaysSo) {
    SLOT_MARKERS m;
    m.temporary_exit = true;
    char out[256];
    describe_end(exited(0), m, END_CAUSE(), out, sizeof(out));
    EXPECT_STREQ(out, "status 0: a temporary exit; start again after no delay it could read");
}

// A status 0 without markers: a quit, an abort and a lost client are told
// apart, in the wrapper's words or, unconfirmed, by what slotctl sent.
TEST(WrapperEnd, AQuitAnAbortAndALostClientAreDifferentEnds) {
    // A cause is the request, its source, and whether the wrapper itself reported it. With the
    // last one false the text says "as slotctl asked" and adds that the wrapper gave no reason. An
    // abort also changes the closing words: the job is given up, where a quit or a lost client
    // goes on from the checkpoint.
    struct {
        END_CAUSE cause;
        const char* meaning;
    } cases[] = {
        {{REQUEST_QUIT, "client", true},
         "status 0 without noxta_finish_called: the wrapper quit at the client's request and ended its tasks; a "
         "new start goes on from the checkpoint"},
        {{REQUEST_QUIT, "signal SIGTERM", true},
         "status 0 without noxta_finish_called: the wrapper quit on signal SIGTERM and ended its tasks; a new "
         "start goes on from the checkpoint"},
        {{REQUEST_ABORT, "client", true},
         "status 0 without noxta_finish_called: the wrapper aborted the job at the client's request and ended its "
         "tasks; a client gives the job up and does not start it again"},
        {{REQUEST_ABORT, "slotctl", false},
         "status 0 without noxta_finish_called: the wrapper aborted the job as slotctl asked (the wrapper did not "
         "say why it left) and ended its tasks; a client gives the job up and does not start it again"},
        {{REQUEST_CLIENT_LOST, "no heartbeat for 30 s", true},
         "status 0 without noxta_finish_called: the wrapper lost its client (no heartbeat for 30 s) and ended its "
         "tasks; a new start goes on from the checkpoint"},
        {{REQUEST_NONE, "", false},
         "status 0 without noxta_finish_called: the wrapper ended its tasks and left (a quit or abort, or the "
         "client was gone); a new start goes on from the checkpoint"},
    };
    for (const auto& c : cases) {
        char out[512];
        // Status and markers are the same in all rows, so a difference in the text can come from
        // the cause alone.
        describe_end(exited(0), SLOT_MARKERS(), c.cause, out, sizeof(out));
        EXPECT_STREQ(out, c.meaning);
    }
}
