/*
 * Finds a signal's name by a linear search of a constant table, which takes no lock and allocates
 * nothing.
 */
#include "common/signal_names.h"

#include <csignal>

namespace {

struct SIGNAL_NAME {
    int number;
    const char* name;
};

// The numbers come from the system's header because they differ between platforms: SIGUSR1 is 10
// on x86 Linux and 30 on macOS.
const SIGNAL_NAME names[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGCHLD, "SIGCHLD"},
    {SIGCONT, "SIGCONT"}, {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"},
    {SIGTTOU, "SIGTTOU"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"},
};

}  // namespace

const char* signal_name(int signal_number) {
    for (const SIGNAL_NAME& s : names)
        if (s.number == signal_number) return s.name;
    return "";
}
