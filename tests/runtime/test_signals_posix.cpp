// The stop and terminal signals arrive as the client's requests would.
#include <gtest/gtest.h>

#include <csignal>

#include "runtime/control.h"
#include "tests/runtime/runtime_test_support.h"

using SignalsTest = RuntimeTest;

TEST_F(SignalsTest, StopSignalsAreQuitsAndTerminalStopsAreSuspends) {
    rt.record_signal_requests();
    RUNTIME_STATUS s;
    raise(SIGTSTP);
    rt.read_status(s);
    EXPECT_EQ(s.suspended_by_client, 1) << "the process itself is not stopped";
    EXPECT_TRUE(request_event_raised()) << "a waiting application wakes";
    raise(SIGCONT);
    rt.read_status(s);
    EXPECT_EQ(s.suspended_by_client, 0);
    EXPECT_EQ(s.quit_received, 0);
    EXPECT_TRUE(request_event_raised());
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        set_status_flag(rt.shared.status.quit_received, 0);
        raise(signal_number);
        rt.read_status(s);
        EXPECT_EQ(s.quit_received, 1) << signal_number;
        EXPECT_TRUE(request_event_raised()) << signal_number;
    }
}

// The driver's log names the signal behind each request it acts on; a
// client's message after it names the client again.
TEST_F(SignalsTest, EachRequestKeepsTheSignalThatMadeIt) {
    rt.record_signal_requests();
    REQUEST_ORIGINS o;
    raise(SIGTSTP);
    rt.read_request_origins(o);
    EXPECT_EQ(o.suspend_signal, SIGTSTP);
    raise(SIGCONT);
    rt.read_request_origins(o);
    EXPECT_EQ(o.suspend_signal, SIGCONT);
    raise(SIGHUP);
    raise(SIGTERM);
    rt.read_request_origins(o);
    EXPECT_EQ(o.quit_signal, SIGHUP) << "the first request to quit names its cause";
    EXPECT_STREQ(noxta_request_signal_name(SIGTSTP), "SIGTSTP");
    EXPECT_STREQ(noxta_request_signal_name(SIGHUP), "SIGHUP");
}
