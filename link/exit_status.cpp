/*
 * Turns the exit code a client sees back into the wrapper's status, and a status into a sentence.
 * The two are used in that order: a raw POSIX code such as 148 has no meaning of its own here and
 * gives "" until wrapper_status has made it -108.
 */
#include "link/exit_status.h"

#include "common/error_codes.h"

namespace {

// The negative statuses, which a POSIX exit code holds as their low 8 bits.
const int NEGATIVE_STATUSES[] = {ERR_FOPEN_FAILED, ERR_XML_SYNTAX, ERR_EXEC_FAILED, ERR_ABORTED_VIA_GUI};

}  // namespace

int wrapper_status(int exit_code) {
    for (int status : NEGATIVE_STATUSES) {
        // For -197, the low 8 bits are 256 - 197 = 59, so 59 gives -197. A full negative value
        // from Win32 equals no low byte and falls through unchanged, as do 0, 1, 194 and 195.
        if (exit_code == (status & 0xff)) return status;
    }
    return exit_code;
}

const char* wrapper_status_meaning(int status) {
    switch (status) {
        case EXIT_STATUS_DONE:
            return "the job finished, or the wrapper left at the client's request (quit, abort) or without a client";
        case EXIT_STATUS_TASK_FAILED: return "a task ended with a non-zero exit code or was killed";
        case EXIT_STATUS_JOB_ERROR:
            return "the checkpoint names more finished tasks than the job has, an archive step failed, "
                   "a pattern of the job file did not compile, or a task's program file is missing";
        case ERR_FOPEN_FAILED:
            return "job.xml cannot be opened, or the slot's lock file stayed busy and the temporary-exit marker "
                   "could not be written";
        case ERR_XML_SYNTAX: return "job.xml is not a well-formed job file";
        case ERR_EXEC_FAILED: return "a task or daemon cannot be started";
        case EXIT_STATUS_ABORTED: return "an abort request was pending when a checkpoint write ended";
        case ERR_ABORTED_VIA_GUI:
            return "the wrapper faulted, or broke into the crash report, after the client asked it to abort";
        default: return "";
    }
}
