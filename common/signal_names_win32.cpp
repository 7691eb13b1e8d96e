// Windows has only the C standard's signals, raised within a process; none
// ends another process.
#include "common/signal_names.h"

#include <csignal>

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGSEGV: return "SIGSEGV";
        case SIGTERM: return "SIGTERM";
        case SIGABRT: return "SIGABRT";
        default: return "";
    }
}
