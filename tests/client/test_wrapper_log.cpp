// The wrapper's log lines that tell a client what it did, read one by one.
#include <gtest/gtest.h>

#include <string>

#include "client/wrapper_log.h"

TEST(WrapperLog, EachLineItsKindAndFields) {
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
    for (const auto& c : cases) {
        WRAPPER_LOG_LINE line;
        parse_wrapper_log_line(c.line, line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.task, c.task) << c.line;
        EXPECT_EQ(line.source, c.source) << c.line;
        if (line.prefixed) {
            EXPECT_EQ(line.pid, 4312u) << c.line;
        }
    }
}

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
        EXPECT_EQ(line.pid, 7u);
    }
}

TEST(WrapperLog, ATasksEndWithItsStatusWallAndCpuTime) {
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
        ASSERT_EQ(line.kind, LOG_TASK_ENDED) << c.line;
        EXPECT_EQ(line.task, c.task);
        EXPECT_EQ(line.exit_status, c.status);
        EXPECT_EQ(line.exit_more, c.more);
        EXPECT_DOUBLE_EQ(line.wall_seconds, c.wall);
        EXPECT_DOUBLE_EQ(line.cpu_seconds, c.cpu);
    }
}
