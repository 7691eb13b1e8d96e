// The stop and terminal signals arrive as the client's requests would.
#include <gtest/gtest.h>

#include <csignal>

#include "runtime/control.h"
#include "tests/runtime/runtime_test_support.h"

using SignalsTest = RuntimeTest;

TEST_F(SignalsTest, StopSignalsAreQuitsAndTerminalStopsAreSuspends) {
    noxta_record_signal_requests();
    RUNTIME_STATUS s;
    raise(SIGTSTP);
    noxta_read_status(s);
    EXPECT_EQ(s.suspended_by_client, 1) << "the process itself is not stopped";
    EXPECT_TRUE(request_event_raised()) << "a waiting application wakes";
    raise(SIGCONT);
    noxta_read_status(s);
    EXPECT_EQ(s.suspended_by_client, 0);
    EXPECT_EQ(s.quit_received, 0);
    EXPECT_TRUE(request_event_raised());
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        set_status_flag(runtime_state.status.quit_received, 0);
        raise(signal_number);
        noxta_read_status(s);
        EXPECT_EQ(s.quit_received, 1) << signal_number;
        EXPECT_TRUE(request_event_raised()) << signal_number;
    }
}

// The driver's log names the signal behind each request it acts on; a
// client's message after it names the client again.
TEST_F(SignalsTest, EachRequestKeepsTheSignalThatMadeIt) {
    noxta_record_signal_requests();
    REQUEST_ORIGINS o;
    raise(SIGTSTP);
    noxta_read_request_origins(o);
    EXPECT_EQ(o.suspend_signal, SIGTSTP);
    raise(SIGCONT);
    noxta_read_request_origins(o);
    EXPECT_EQ(o.suspend_signal, SIGCONT);
    raise(SIGHUP);
    raise(SIGTERM);
    noxta_read_request_origins(o);
    EXPECT_EQ(o.quit_signal, SIGHUP) << "the first request to quit names its cause";
    EXPECT_STREQ(noxta_request_signal_name(SIGTSTP), "SIGTSTP");
    EXPECT_STREQ(noxta_request_signal_name(SIGHUP), "SIGHUP");
}
