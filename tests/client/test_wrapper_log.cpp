// The wrapper's log lines that tell a client what it did, read one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/wrapper_log.h"

namespace {

// The kind and fields line reads as; the prefix's process id is 4312.
void expect_read(const std::string& text, WRAPPER_LOG_KIND kind, const std::string& task, const std::string& source) {
    // Checks one line against the fields that many kinds share. Kinds without a task or a source
    // must leave them empty, so the tables pass "" there and a leftover or wrongly filled field is
    // caught.
    WRAPPER_LOG_LINE line;
    parse_wrapper_log_line(text, line);
    EXPECT_EQ(line.kind, kind) << text;
    EXPECT_EQ(line.task, task) << text;
    EXPECT_EQ(line.source, source) << text;
    // Some lines, such as the one about hStdInput, are written without a time and process id. They
    // have no pid to compare, so the check depends on what the parser says about the prefix.
    if (line.prefixed) {
        EXPECT_EQ(line.pid, 4312u) << text;
    }
}

}  // namespace

// Feeds literal lines to the parser, so a change of wording in the shared formats shows up here
// even if the parser follows it. The last rows are close to known lines but must come out as
// LOG_OTHER with empty fields.
TEST(WrapperLog, EachLineItsKindAndFields) {
    // Names may hold the separators. In "my (odd) app (signal SIGTSTP)" the source is the last
    // pair of parentheses and the task is everything before it, "my (odd) app". For a running task
    // the program alone is kept: "./worker (-v 'a b')" gives "./worker".
    struct {
        const char* line;
        WRAPPER_LOG_KIND kind;
        const char* task;
        const char* source;
    } cases[] = {
        {"14:03:59 (4312): wrapper: starting", LOG_STARTING, "", ""},
        {"14:03:59 (4312): Can't acquire lockfile (11) - waiting 35s", LOG_LOCK_WAIT, "", ""},
        {"14:04:34 (4312): Can't acquire lockfile (11) - exiting", LOG_LOCK_GAVE_UP, "", ""},
        {"14:03:59 (4312): wrapper: suspended task worker (client)", LOG_SUSPENDED, "worker", "client"},
        {"14:03:59 (4312): wrapper: suspended task my (odd) app (signal SIGTSTP)", LOG_SUSPENDED, "my (odd) app",
         "signal SIGTSTP"},
        {"14:03:59 (4312): wrapper: resumed task worker (signal SIGCONT)", LOG_RESUMED, "worker", "signal SIGCONT"},
        {"14:03:59 (4312): wrapper: running ./worker (-v 'a b')", LOG_TASK_RUNNING, "./worker", ""},
        {"14:03:59 (4312): wrapper: skipped input archive in.zip: not in the slot", LOG_ARCHIVE_SKIPPED, "in.zip", ""},
        {"14:03:59 (4312): wrapper: daemon server ended on its own with exit status 0x1", LOG_DAEMON_ENDED, "server",
         ""},
        {"14:03:59 (4312): wrapper: task worker: can't open its standard input in.txt: No such file or directory",
         LOG_STANDARD_FILE, "worker", ""},
        {"Error: startup_info.hStdInput is NULL", LOG_NO_STDIN, "", ""},
        {"14:03:59 (4312): No heartbeat from client for 30 sec - exiting", LOG_CLIENT_GONE, "", ""},
        {"14:03:59 (4312): NOXTA client no longer exists - exiting", LOG_CLIENT_GONE, "", ""},
        {"14:03:59 (4312): called noxta_finish", LOG_FINISH, "", ""},
        {"14:03:59 (4312): can't parse job file: -112", LOG_JOB_FILE_PROBLEM, "", ""},
        {"re_comp_w() failed: -4", LOG_JOB_FILE_PROBLEM, "", ""},
        {"application ./worker missing", LOG_JOB_FILE_PROBLEM, "", ""},
        {"application x missing: the name is longer than 255 characters", LOG_JOB_FILE_PROBLEM, "", ""},
        // Near misses: another text, a cut line, the words without the prefix.
        {"14:03:59 (4312): wrapper: suspended task worker", LOG_OTHER, "", ""},
        {"wrapper: suspended task worker (client)", LOG_OTHER, "", ""},
        {"14:03:59 (4312) wrapper: starting", LOG_OTHER, "", ""},
        {"14:03:59 (): wrapper: starting", LOG_OTHER, "", ""},
        {"14:03:59 (4312): wrapper: task worker ended: exit status x; wall 1.0 s, CPU 0.50 s", LOG_OTHER, "", ""},
        {"14:03:59 (4312): wrapper: stop (client): ending the job", LOG_OTHER, "", ""},
        {"14:03:59 (4312): app exit status: 0x3 (task worker)", LOG_OTHER, "", ""},
        {"", LOG_OTHER, "", ""},
    };
    // The near misses show how strict the match is: a missing colon after the process id, an empty
    // process id, or an "x" in place of the exit status each turns a known line into LOG_OTHER.
    for (const auto& c : cases) expect_read(c.line, c.kind, c.task, c.source);
}

// Quit, abort and a lost client share the kind LOG_ENDING_JOB and are told apart by request, with
// the words in parentheses as the source. One row ends in "\r", as a line does when text with
// Windows line ends is split at "\n"; it must not spoil the match.
TEST(WrapperLog, TheJobEndedByARequestAndWhy) {
    struct {
        const char* line;
        END_REQUEST request;
        const char* source;
    } cases[] = {
        {"14:03:59 (7): wrapper: quit (client): ending the job", REQUEST_QUIT, "client"},
        {"14:03:59 (7): wrapper: quit (signal SIGTERM): ending the job", REQUEST_QUIT, "signal SIGTERM"},
        {"14:03:59 (7): wrapper: abort (client): ending the job", REQUEST_ABORT, "client"},
        {"14:03:59 (7): wrapper: client lost (no heartbeat for 30 s): ending the job\r", REQUEST_CLIENT_LOST,
         "no heartbeat for 30 s"},
        {"14:03:59 (7): wrapper: client lost (client process gone): ending the job", REQUEST_CLIENT_LOST,
         "client process gone"},
    };
    for (const auto& c : cases) {
        WRAPPER_LOG_LINE line;
        parse_wrapper_log_line(c.line, line);
        EXPECT_EQ(line.kind, LOG_ENDING_JOB) << c.line;
        EXPECT_EQ(line.request, c.request) << c.line;
        EXPECT_EQ(line.source, c.source) << c.line;
        // These lines carry process id 7, unlike those for expect_read, so the number is seen to
        // come from the line itself.
        EXPECT_EQ(line.pid, 7u);
    }
}

// Reads the numbers of a task's end. Whatever stands between the status and the semicolon is kept
// as it is, leading comma included: "exit status 137, killed by signal 9, SIGKILL; wall" gives 137
// and ", killed by signal 9, SIGKILL". An ordinary end gives an empty string there.
TEST(WrapperLog, ATasksEndWithItsStatusWallAndCpuTime) {
    // The third row has a task named "a ended b". The name must run up to " ended: exit status",
    // since a search for the first " ended" would cut it down to "a".
    struct {
        const char* line;
        const char* task;
        int status;
        const char* more;
        double wall, cpu;
    } cases[] = {
        {"09:00:00 (12): wrapper: task worker ended: exit status 0; wall 12.5 s, CPU 11.25 s", "worker", 0, "", 12.5,
         11.25},
        {"09:00:00 (12): wrapper: task worker ended: exit status 137, killed by signal 9, SIGKILL; wall 3.0 s, CPU "
         "0.00 s",
         "worker", 137, ", killed by signal 9, SIGKILL", 3.0, 0.0},
        {"09:00:00 (12): wrapper: task a ended b ended: exit status 0, stopped at its time limit; wall 60.1 s, CPU "
         "59.90 s",
         "a ended b", 0, ", stopped at its time limit", 60.1, 59.9},
    };
    for (const auto& c : cases) {
        WRAPPER_LOG_LINE line;
        parse_wrapper_log_line(c.line, line);
        // Stops at a wrong kind, because the status and the times mean something for a task's end
        // alone and would just add misleading failures.
        ASSERT_EQ(line.kind, LOG_TASK_ENDED) << c.line;
        EXPECT_EQ(line.task, c.task);
        EXPECT_EQ(line.exit_status, c.status);
        EXPECT_EQ(line.exit_more, c.more);
        EXPECT_DOUBLE_EQ(line.wall_seconds, c.wall);
        EXPECT_DOUBLE_EQ(line.cpu_seconds, c.cpu);
    }
}

namespace {

// A line as the wrapper writes it with format (the prefix when prefixed).
template <typename... ARGS>
std::string written(bool prefixed, const char* format, ARGS... args) {
    // snprintf cuts a longer text at 2047 characters and still ends it with a zero, so an overlong
    // argument would show as a failed match and not as an overrun.
    char text[2048];
    snprintf(text, sizeof(text), format, args...);
    std::string line = text;
    // The parser takes one line without its end, so a newline that belongs to the format is
    // dropped here. The check for an empty line comes first because back() is undefined on an
    // empty string.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // The process id in this prefix has to stay the one that expect_read compares with, 4312.
    return prefixed ? "09:15:02 (4312): " + line : line;
}

}  // namespace

// Builds lines from the format constants and reads them back, which ties the formats to the
// parser: changing the words of one without the other fails here. A new format needs its own row
// to be covered.
TEST(WrapperLog, EveryLineTheWrapperWritesIsReadBack) {
    // The name contains parentheses, a colon and the word "ended", the very signs that the formats
    // use to separate their fields. A parser that splits at the first of them would return part of
    // the name.
    const char* app = "my (odd) app: ended";
    // The arguments must agree with the conversions in each format in number and type, as snprintf
    // cannot check them through the template. Hence the u on 0x1fu, and doubles for the wall and
    // CPU times.
    struct {
        std::string line;
        WRAPPER_LOG_KIND kind;
        std::string task;
        std::string source;
    } cases[] = {
        {written(true, WRAPPER_STARTING_LINE), LOG_STARTING, "", ""},
        {written(true, FINISH_CALLED_LINE), LOG_FINISH, "", ""},
        {written(true, LOCK_WAIT_LINE, 11, 35), LOG_LOCK_WAIT, "", ""},
        {written(true, LOCK_GAVE_UP_LINE, 11), LOG_LOCK_GAVE_UP, "", ""},
        {written(true, NO_HEARTBEAT_LINE), LOG_CLIENT_GONE, "", ""},
        {written(true, CLIENT_GONE_LINE), LOG_CLIENT_GONE, "", ""},
        {written(true, ENDING_JOB_LINE, end_request_name(REQUEST_CLIENT_LOST), REQUEST_SOURCE_NO_HEARTBEAT),
         LOG_ENDING_JOB, "", REQUEST_SOURCE_NO_HEARTBEAT},
        {written(true, SUSPENDED_TASK_LINE, app, "signal SIGTSTP"), LOG_SUSPENDED, app, "signal SIGTSTP"},
        {written(true, RESUMED_TASK_LINE, app, REQUEST_SOURCE_CLIENT), LOG_RESUMED, app, REQUEST_SOURCE_CLIENT},
        {written(true, TASK_RUNNING_LINE, "./my prog", "-v (a b) 'c'"), LOG_TASK_RUNNING, "./my prog", ""},
        {written(true, TASK_ENDED_LINE, app, -3, ", killed by signal 9, SIGKILL", 1.5, 0.5), LOG_TASK_ENDED, app,
         ""},
        {written(true, STANDARD_FILE_LINE, "worker", "standard input", "in: a.txt", "No such file or directory"),
         LOG_STANDARD_FILE, "worker", ""},
        {written(true, ARCHIVE_SKIPPED_LINE, "in (1).zip"), LOG_ARCHIVE_SKIPPED, "in (1).zip", ""},
        {written(true, DAEMON_ENDED_LINE, "server", 0x1fu, ", killed by signal 15, SIGTERM"), LOG_DAEMON_ENDED,
         "server", ""},
        {written(true, JOB_FILE_UNREADABLE_LINE, "/slot/job.xml"), LOG_JOB_FILE_PROBLEM, "", ""},
        {written(true, JOB_FILE_UNPARSED_LINE, -112), LOG_JOB_FILE_PROBLEM, "", ""},
        {written(true, JOB_FILE_TOO_LONG_LINE, "command_line", "worker", 4095), LOG_JOB_FILE_PROBLEM, "", ""},
        {written(true, JOB_FILE_BAD_PATTERN_LINE, "*.[", "unmatched ["), LOG_JOB_FILE_PROBLEM, "", ""},
        {written(false, NO_STDIN_LINE), LOG_NO_STDIN, "", ""},
        {written(false, PATTERN_FAILED_LINE, -4), LOG_JOB_FILE_PROBLEM, "", ""},
        {written(false, PROGRAM_MISSING_LINE, "./worker"), LOG_JOB_FILE_PROBLEM, "", ""},
        {written(false, PROGRAM_NAME_TOO_LONG_LINE, "x", 255), LOG_JOB_FILE_PROBLEM, "", ""},
        {written(false, PROGRAM_PATH_TOO_LONG_LINE, "x", 1023), LOG_JOB_FILE_PROBLEM, "", ""},
    };
    for (const auto& c : cases) expect_read(c.line, c.kind, c.task, c.source);
    WRAPPER_LOG_LINE ended;
    // expect_read looks at kind, task and source but not at the numbers, so this line is parsed
    // once more for them. The status -3 shows that a minus sign is read too.
    parse_wrapper_log_line(written(true, TASK_ENDED_LINE, app, -3, ", killed by signal 9, SIGKILL", 1.5, 0.5), ended);
    EXPECT_EQ(ended.exit_status, -3);
    EXPECT_EQ(ended.exit_more, ", killed by signal 9, SIGKILL");
    EXPECT_DOUBLE_EQ(ended.wall_seconds, 1.5);
    EXPECT_DOUBLE_EQ(ended.cpu_seconds, 0.5);
    WRAPPER_LOG_LINE ending;
    // The table's row for a lost client checks the kind and source alone; the request word itself
    // is read back here, from the name that end_request_name gives for an abort.
    parse_wrapper_log_line(written(true, ENDING_JOB_LINE, end_request_name(REQUEST_ABORT), REQUEST_SOURCE_CLIENT),
                           ending);
    EXPECT_EQ(ending.request, REQUEST_ABORT);
}
