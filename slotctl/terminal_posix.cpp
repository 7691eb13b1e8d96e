/*
 * Runs the terminal through termios, ioctl and signals on descriptors 0 and 1. keys_switch_on
 * saves the mode that keys_switch_off puts back, so it must have succeeded first. The signal
 * handler only records, and the interrupt functions read what it left.
 */
#include "slotctl/terminal.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "common/signal_names.h"
#include "slotctl/terminal_backend.h"

namespace {

struct termios saved_mode;
volatile sig_atomic_t interrupts = 0;
volatile sig_atomic_t first_signal = 0;

void on_interrupt(int sig) {
    // The count is still 0 only for the first signal, so this test must come before the increment.
    if (interrupts == 0) first_signal = sig;
    interrupts = interrupts + 1;
}

}  // namespace

bool stdout_is_terminal() { return isatty(1) == 1; }
bool stdin_is_terminal() { return isatty(0) == 1; }

int terminal_columns() {
    struct winsize ws;
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char* columns = getenv("COLUMNS")) {
        int n = atoi(columns);
        if (n > 0) return n;
    }
    return 80;
}

bool enable_colour_codes() { return true; }

void write_terminal(const char* text, size_t size) { fwrite(text, 1, size, stdout); }

bool keys_switch_on() {
    if (tcgetattr(0, &saved_mode) != 0) return false;
    struct termios raw = saved_mode;
    // Keys one by one, no echo; Ctrl-C and Ctrl-Z keep their signals.
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    // With both at 0, read returns at once even when no key waits.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(0, TCSANOW, &raw) == 0;
}

void keys_switch_off() { tcsetattr(0, TCSANOW, &saved_mode); }

int keys_take() {
    unsigned char c;
    // The unsigned byte keeps key 0xFF at 255, apart from -1.
    return read(0, &c, 1) == 1 ? c : -1;
}

void interrupts_begin() {
    struct sigaction sa;
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART a blocking read fails with EINTR, so its caller can look at the count.
    sa.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int interrupt_count() { return interrupts; }

const char* interrupt_name() {
    if (first_signal == SIGINT) return "Ctrl-C";
    return first_signal ? signal_name(first_signal) : "";
}

int interrupt_exit_status() { return first_signal ? 128 + first_signal : 0; }
