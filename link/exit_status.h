// The exit statuses the wrapper ends with, as its client reads them: their
// values, their POSIX forms (a process's status there is its low 8 bits)
// and what each means. The job's other ends are the error codes of
// common/error_codes.h: ERR_FOPEN_FAILED, ERR_XML_SYNTAX and ERR_EXEC_FAILED
// after a job-file or launch failure, ERR_ABORTED_VIA_GUI from the crash
// report after an abort.
#pragma once

// The job finished, or the wrapper left at the client's request (quit,
// abort), without a client, or for a temporary exit.
const int EXIT_STATUS_DONE = 0;
// A checkpoint that names more finished tasks than the job has, a failed
// archive step, a pattern that does not compile, a missing program file, a
// runtime that could not start.
const int EXIT_STATUS_JOB_ERROR = 1;
// An abort that was pending when a checkpoint write ended.
const int EXIT_STATUS_ABORTED = 194;
// A task ended with a non-zero exit code or was killed.
const int EXIT_STATUS_TASK_FAILED = 195;

// The status a wrapper ended with, from the exit code its client sees:
// Win32 gives the whole value, POSIX the low 8 bits, so there the wrapper's
// negative statuses are turned back (148 -108, 144 -112, 108 -148, 59 -197);
// other values as they are.
int wrapper_status(int exit_code);

// What a status (as wrapper_status gives it) means, in a client's words;
// "" for a status the wrapper does not end with.
const char* wrapper_status_meaning(int status);
