/*
 * Turns the raw end of a wrapper process and the slot's markers into one END_KIND, and that kind
 * into a line for a person. describe_end calls classify_end itself, so text and kind cannot
 * disagree. The cause of a request matters only for END_LEFT, where the exit status and the
 * markers cannot tell a quit from an abort or a lost client.
 */
#include "client/wrapper_end.h"

#include <cstdio>
#include <cstring>

#include "common/signal_names.h"
#include "link/exit_status.h"

namespace {

// A Win32 exception code as an exit code: an NTSTATUS of severity error,
// warning or information (abort() ends with 0x40000015).
bool is_exception_code(int exit_code) {
    // The cast keeps the shift from copying the sign bit: 0xC0000005, a negative int, gives 0xC
    // and 0x40000015 gives 0x4, while an ordinary status such as 195 gives 0.
    unsigned top = (unsigned)exit_code >> 28;
    return top == 0xC || top == 0x8 || top == 0x4;
}

}  // namespace

END_KIND classify_end(const WRAPPER_END& end, const SLOT_MARKERS& markers) {
    // The order of these tests is the rule. A deliberate kill on POSIX also sets signalled, so it
    // has to be recognised before the crash test or it would be reported as a fault of the
    // wrapper.
    if (end.killed) return END_KILLED;
    if (end.signalled || is_exception_code(end.exit_code)) return END_CRASHED;
    if (wrapper_status(end.exit_code) != 0) return END_FAILED;
    // Markers count only once the status is known to be 0; when both are present, the finish
    // marker wins over the temporary exit.
    if (markers.finish_called) return END_FINISHED;
    if (markers.temporary_exit) return END_TEMPORARY_EXIT;
    return END_LEFT;
}

// A deliberate kill is not a failure here, although the job did not finish.
bool end_is_failure(END_KIND kind) { return kind == END_FAILED || kind == END_CRASHED; }

namespace {

// How the request came, for the end's line: "at the client's request",
// "on signal SIGTERM", or what slotctl sent when the wrapper did not say.
std::string request_origin(const END_CAUSE& cause) {
    // An unconfirmed cause holds only what slotctl sent, so its source is not quoted as the
    // wrapper's word.
    if (!cause.confirmed) return "as slotctl asked (the wrapper did not say why it left)";
    if (cause.source == "client") return "at the client's request";
    // The seven characters compared include the blank, so "signal SIGTERM" becomes "on signal
    // SIGTERM".
    if (cause.source.compare(0, 7, "signal ") == 0) return "on " + cause.source;
    return "(" + cause.source + ")";
}

// The status-0 end without markers, by its cause.
void describe_left(const END_CAUSE& cause, char* out, size_t size) {
    std::string origin = request_origin(cause);
    switch (cause.request) {
        case REQUEST_QUIT:
            snprintf(out, size,
                     "status 0 without %s: the wrapper quit %s and ended its tasks; a new start goes on from the "
                     "checkpoint",
                     FINISH_MARKER_NAME, origin.c_str());
            return;
        case REQUEST_ABORT:
            snprintf(out, size,
                     "status 0 without %s: the wrapper aborted the job %s and ended its tasks; a client gives the "
                     "job up and does not start it again",
                     FINISH_MARKER_NAME, origin.c_str());
            return;
        // Prints the source itself, not origin: a lost client is a condition the wrapper met, such
        // as a missing heartbeat, not a request that somebody made.
        case REQUEST_CLIENT_LOST:
            snprintf(out, size,
                     "status 0 without %s: the wrapper lost its client (%s) and ended its tasks; a new start goes "
                     "on from the checkpoint",
                     FINISH_MARKER_NAME, cause.source.c_str());
            return;
        // With no known request the line has to name every possible cause.
        default:
            snprintf(out, size,
                     "status 0 without %s: the wrapper ended its tasks and left (a quit or abort, or the client "
                     "was gone); a new start goes on from the checkpoint",
                     FINISH_MARKER_NAME);
            return;
    }
}

}  // namespace

void describe_end(const WRAPPER_END& end, const SLOT_MARKERS& markers, const END_CAUSE& cause, char* out,
                  size_t size) {
    int status = wrapper_status(end.exit_code);
    switch (classify_end(end, markers)) {
        case END_KILLED:
            snprintf(out, size, "killed by slotctl");
            return;
        case END_CRASHED:
            if (end.signalled) {
                // An empty name drops the parentheses and leaves the number alone.
                const char* name = signal_name(end.signal);
                snprintf(out, size, "ended by signal %d%s%s%s: the wrapper itself faulted (its crash report is in %s)",
                         end.signal, name[0] ? " (" : "", name, name[0] ? ")" : "", WRAPPER_STDERR_NAME);
            } else {
                snprintf(out, size,
                         "exception 0x%08X: the wrapper itself faulted (its crash report is in %s)",
                         (unsigned)end.exit_code, WRAPPER_STDERR_NAME);
            }
            return;
        case END_FINISHED:
            snprintf(out, size, "status 0: the job finished (%s is present)", FINISH_MARKER_NAME);
            return;
        case END_TEMPORARY_EXIT: {
            // The longer of the two texts takes 23 bytes with its terminator, and a number at most
            // 14, so neither is cut.
            char delay[32];
            if (markers.delay_readable) {
                snprintf(delay, sizeof(delay), "%d s", markers.temporary_delay);
            } else {
                snprintf(delay, sizeof(delay), "no delay it could read");
            }
            snprintf(out, size, "status 0: a temporary exit; start again after %s%s%s%s", delay,
                     markers.temporary_reason.empty() ? "" : " (", markers.temporary_reason.c_str(),
                     markers.temporary_reason.empty() ? "" : ")");
            return;
        }
        case END_LEFT:
            describe_left(cause, out, size);
            return;
        case END_FAILED: {
            // An empty meaning marks a status outside the wrapper's own set.
            const char* meaning = wrapper_status_meaning(status);
            if (meaning[0]) {
                snprintf(out, size, "status %d: %s", status, meaning);
            } else {
                snprintf(out, size, "status %d: not a status the wrapper ends with", status);
            }
            return;
        }
    }
}
