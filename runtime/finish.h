// The end of the job and the runtime's one exit path.
#pragma once

// Reports the finish and ends the process with status; writes the marker
// "noxta_finish_called" when status is 0. With a segment it first waits
// until the timer has sent its last report and the client has taken it, at
// most two seconds; standalone it ends at once.
[[noreturn]] void noxta_finish(int status);

// Asks the client to start the application again after delay seconds:
// writes "noxta_temporary_exit" and ends with status 0. Returns
// ERR_FOPEN_FAILED only when the marker cannot be created.
int noxta_exit_temporarily(int delay, const char* reason);

// Releases the lock file, flushes and ends the process.
[[noreturn]] void noxta_end_process(int status);

// For a crash path, which ends the process without noxta_end_process: closes
// and deletes the lock file when this process holds it as the main program.
// Safe in a signal handler and with a broken heap.
void noxta_release_lockfile_at_crash();
