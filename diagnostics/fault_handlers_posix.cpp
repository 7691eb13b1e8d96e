// Fatal signals on POSIX: the report of fault_report_posix.h on standard
// error, then the end the signal would have given (its default action), so
// that the client sees a crash, not a success.
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>

#include "common/error_codes.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/fault_report_posix_private.h"
#include "diagnostics/monitors.h"

namespace {

const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// How long a thread that faults while another writes the report waits for
// the process to end before ending it itself.
const int WAIT_FOR_REPORT_SECONDS = 60;

struct FAULT_HANDLER_STATE {
    std::atomic<long> reporter;  // thread id of the thread writing the report, 0 before
    bool installed;
};
FAULT_HANDLER_STATE handler_state = {{0}, false};

// The alternate stack of the installing thread, so that a stack overflow
// there can still be reported.
alignas(16) char alternate_stack[128 * 1024];

void end_with_default_action(int signal_number) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    // Blocked while this handler runs: delivered, with its default action,
    // as soon as the handler returns (a fault's instruction is not retried).
    raise(signal_number);
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* ucontext) {
    long self = (long)syscall(SYS_gettid);
    long reporter = 0;
    if (!handler_state.reporter.compare_exchange_strong(reporter, self)) {
        // A fault of the report's own stack walk ends the walk; the report
        // goes on. (Elsewhere in the report the fatal signals stay blocked.)
        if (reporter == self) {
            diagnostics_leave_walk_on_fault(signal_number);
            end_with_default_action(signal_number);
            return;
        }
        // Another thread writes the report and ends the process; wait for it,
        // but not for ever.
        for (int i = 0; i < WAIT_FOR_REPORT_SECONDS * 10; i++) {
            struct timespec tenth = {0, 100000000};
            nanosleep(&tenth, nullptr);
        }
        diagnostics_run_crash_cleanup();
        end_with_default_action(signal_number);
        return;
    }
    // The job's processes end first, so that nothing the report meets can
    // leave them running.
    diagnostics_run_crash_cleanup();
    diagnostics_write_signal_report(signal_number, info, ucontext);
    // After the client's abort the exit status says so, as on Windows.
    if (diagnostics_is_aborted()) _exit(ERR_ABORTED_VIA_GUI);
    end_with_default_action(signal_number);
}

_Unwind_Reason_Code count_frame(struct _Unwind_Context*, void* arg) {
    ++*(int*)arg;
    return _URC_NO_REASON;
}

}  // namespace

void diagnostics_install_fault_handlers() {
    if (handler_state.installed) return;
    handler_state.installed = true;
    diagnostics_prepare_signal_report();
    // The unwinder sets itself up on first use; do that here, not in a handler.
    int frames = 0;
    _Unwind_Backtrace(count_frame, &frames);

    stack_t stack = {};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A second fatal signal while the report is written takes its default
    // action at once (the kernel forces a blocked fault).
    for (int s : fatal_signals) sigaddset(&action.sa_mask, s);
    for (int s : fatal_signals) {
        // A signal the program already handles or ignores stays as it is.
        struct sigaction current;
        if (sigaction(s, nullptr, &current) != 0) continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    }
}
