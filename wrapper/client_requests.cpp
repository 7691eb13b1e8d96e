// The client's requests as the driver reads them: which ends the job and
// where it came from, and a suspend or resume passed on to the task, each
// with its log line.
#include <cstdio>

#include "common/log.h"
#include "link/exit_status.h"
#include "link/wrapper_log_lines.h"
#include "runtime/control.h"
#include "runtime/status.h"
#include "wrapper/driver_private.h"

// Ends nothing itself: the outcome travels back through the callers, which stop at it, to end_job.
JOB_OUTCOME end_by_request(END_REQUEST request, int status) {
    REQUEST_ORIGINS origins;
    noxta_read_request_origins(origins);
    log_line(ENDING_JOB_LINE, end_request_name(request), ending_request_source(request, origins).c_str());
    return job_ends(END_AT_ONCE, status);
}

JOB_OUTCOME requested_end() {
    int status = 0;
    if (!noxta_end_requested(status)) return job_goes_on();
    // Any recorded status but EXIT_STATUS_ABORTED is logged as a quit; the status itself is passed
    // on unchanged.
    return end_by_request(status == EXIT_STATUS_ABORTED ? REQUEST_ABORT : REQUEST_QUIT, status);
}

CLIENT_ACTION client_action(const RUNTIME_STATUS& status, bool task_is_suspended) {
    // Tested before the suspend flag, so a job that is to end neither suspends nor resumes its
    // task first.
    if (status.client_lost || status.quit_received || status.abort_received) return CLIENT_END_JOB;
    // Compares the wanted state with the task's own, so a suspend that still stands at the next
    // poll gives CLIENT_NOTHING and no second log line.
    if (status.suspended_by_client) return task_is_suspended ? CLIENT_NOTHING : CLIENT_SUSPEND;
    return task_is_suspended ? CLIENT_RESUME : CLIENT_NOTHING;
}

// Call it only when one of the three flags is set: with none set it still returns REQUEST_ABORT.
END_REQUEST ending_request_of(const RUNTIME_STATUS& status) {
    if (status.client_lost) return REQUEST_CLIENT_LOST;
    return status.quit_received ? REQUEST_QUIT : REQUEST_ABORT;
}

std::string request_source_text(int signal_number) {
    // Signal number 0 means that no signal was involved, so the request counts as the client's.
    if (!signal_number) return REQUEST_SOURCE_CLIENT;
    char text[64];
    snprintf(text, sizeof(text), REQUEST_SOURCE_SIGNAL, noxta_request_signal_name(signal_number));
    return text;
}

std::string ending_request_source(END_REQUEST request, const REQUEST_ORIGINS& origins) {
    switch (request) {
        case REQUEST_CLIENT_LOST:
            return origins.client_process_gone ? REQUEST_SOURCE_CLIENT_PROCESS_GONE : REQUEST_SOURCE_NO_HEARTBEAT;
        case REQUEST_QUIT: return request_source_text(origins.quit_signal);
        case REQUEST_ABORT:
        case REQUEST_NONE: break;
    }
    // Only the client asks for an abort.
    return REQUEST_SOURCE_CLIENT;
}

JOB_OUTCOME handle_client_status(TASK& task) {
    // A recorded end comes first because it carries its own status. An abort found there ends the
    // job with EXIT_STATUS_ABORTED, while one seen only in the flags read below ends it with 0.
    JOB_OUTCOME outcome = requested_end();
    if (!outcome.goes_on()) return outcome;
    RUNTIME_STATUS status;
    noxta_read_status(status);
    REQUEST_ORIGINS origins;
    noxta_read_request_origins(origins);
    const char* app = task.desc.application.c_str();
    switch (client_action(status, task.is_suspended)) {
        case CLIENT_END_JOB: return end_by_request(ending_request_of(status), 0);
        case CLIENT_SUSPEND:
            task.suspend_process();
            log_line(SUSPENDED_TASK_LINE, app, request_source_text(origins.suspend_signal).c_str());
            break;
        case CLIENT_RESUME:
            task.resume_process();
            log_line(RESUMED_TASK_LINE, app, request_source_text(origins.suspend_signal).c_str());
            break;
        case CLIENT_NOTHING: break;
    }
    return job_goes_on();
}
