// The plain lines printed when the output is not a terminal, and their pace.
#include <gtest/gtest.h>

#include <string>

#include "slotctl/plain_line.h"

TEST(PlainLine, ShowsTheClockStateAndValues) {
    RUN_VIEW v;
    v.state = RUN_RUNNING;
    v.fraction_done = 0.425;
    v.cpu_time = 12;
    v.checkpoint_cpu_time = 10;
    v.elapsed = 31;
    char out[256];
    render_plain_line(v, "14:03:59", out, sizeof(out));
    EXPECT_STREQ(out, "14:03:59 running         42.5%  cpu 0:12  checkpoint 0:10  elapsed 0:31");
    v.state = RUN_WAITING;
    v.start_number = 2;
    v.wait_left = 5;
    render_plain_line(v, "14:04:00", out, sizeof(out));
    EXPECT_STREQ(out, "14:04:00 waiting    start 2 in 0:05  elapsed 0:31");
}

TEST(PlainLine, TheValuesOfOneStartKeepTheirColumns) {
    for (int start : {1, 2, 12}) {
        std::string first;
        for (RUN_STATE state : {RUN_STARTING, RUN_LOCK_WAIT, RUN_RUNNING, RUN_SUSPENDING, RUN_SUSPENDED, RUN_RESUMING,
                                RUN_FINISHING, RUN_QUITTING, RUN_ENDED}) {
            RUN_VIEW v;
            v.state = state;
            v.unconfirmed = state == RUN_SUSPENDED;
            v.start_number = start;
            v.fraction_done = state == RUN_FINISHING ? 1 : 0.5;
            char out[256];
            render_plain_line(v, "14:03:59", out, sizeof(out));
            std::string line = out;
            if (first.empty()) first = line;
            EXPECT_EQ(line.find("%  cpu"), first.find("%  cpu")) << line << "\n" << first;
        }
    }
}

TEST(PlainLine, AtMostOneLineASecondButEveryChangeOfState) {
    struct STEP {
        double now;
        RUN_STATE state;
        double fraction;
        bool due;
    } steps[] = {
        {0.0, RUN_STARTING, -1, true},    // the first line
        {0.5, RUN_STARTING, -1, false},   // nothing new
        {0.6, RUN_RUNNING, 0.1, true},    // a new state at once
        {0.9, RUN_RUNNING, 0.2, false},   // new values, but within the second
        {1.7, RUN_RUNNING, 0.2, true},    // the second is over
        {2.0, RUN_SUSPENDED, 0.2, true},  // a new state within the second
        {2.1, RUN_RUNNING, 0.2, true},
        {9.0, RUN_RUNNING, 0.2, false},   // nothing new, however long
        {9.5, RUN_RUNNING, 0.3, true},
    };
    PLAIN_LINE_PACER pacer;
    for (const STEP& s : steps) {
        RUN_VIEW v;
        v.state = s.state;
        v.fraction_done = s.fraction;
        EXPECT_EQ(pacer.due(v, s.now), s.due) << "at " << s.now;
    }
}
