// What the driver does with the client's requests, poll by poll: a lost
// client, a quit or an abort ends the job (whatever else is asked); a
// suspension is passed on once, and so is the resume. And how its log names
// the request that ends the job.
#include <gtest/gtest.h>

#include <cstring>

#include "common/platform.h"
#include "wrapper/driver.h"

namespace {

RUNTIME_STATUS status_of(bool lost, bool suspended, bool quit, bool abort) {
    RUNTIME_STATUS s;
    memset(&s, 0, sizeof(s));
    s.client_lost = lost;
    s.suspended_by_client = suspended;
    s.quit_received = quit;
    s.abort_received = abort;
    return s;
}

}  // namespace

TEST(ClientAction, EachRequestGivesItsAction) {
    struct CASE {
        bool lost, suspended, quit, abort, task_is_suspended;
        CLIENT_ACTION action;
    } cases[] = {
        {false, false, false, false, false, CLIENT_NOTHING},
        {true, false, false, false, false, CLIENT_END_JOB},
        {false, false, true, false, true, CLIENT_END_JOB},
        {false, true, false, true, false, CLIENT_END_JOB},
        {false, true, false, false, false, CLIENT_SUSPEND},
        {false, true, false, false, true, CLIENT_NOTHING},
        {false, false, false, false, true, CLIENT_RESUME},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(client_action(status_of(c.lost, c.suspended, c.quit, c.abort), c.task_is_suspended), c.action)
            << c.lost << c.suspended << c.quit << c.abort << c.task_is_suspended;
    }
}

TEST(ClientAction, TheEndingRequestIsNamedWithItsSource) {
    struct CASE {
        bool lost, quit, abort;
        REQUEST_ORIGINS origins;
        END_REQUEST request;
        const char* source;
    } cases[] = {
        {false, true, false, {0, 0, 0}, REQUEST_QUIT, "client"},
        {false, true, true, {0, 15, 0}, REQUEST_QUIT, "signal SIGTERM"},
        {false, false, true, {0, 0, 0}, REQUEST_ABORT, "client"},
        {true, true, false, {0, 0, 0}, REQUEST_CLIENT_LOST, "no heartbeat for 30 s"},
        {true, false, false, {0, 0, 1}, REQUEST_CLIENT_LOST, "client process gone"},
    };
    for (const CASE& c : cases) {
        RUNTIME_STATUS status = status_of(c.lost, false, c.quit, c.abort);
        END_REQUEST request = ending_request_of(status);
        EXPECT_EQ(request, c.request) << c.source;
        std::string source = ending_request_source(request, c.origins);
        // Signal numbers are the system's: only POSIX names them.
        if (c.origins.quit_signal && PLATFORM_IS_WIN32) continue;
        EXPECT_EQ(source, c.source);
    }
}
