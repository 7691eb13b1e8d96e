// The lines of the wrapper's log (stderr.txt) that tell a client what the
// wrapper did, written once: the wrapper (and its runtime) writes each with
// its format, with log_line (after the time-stamp prefix) or, for the few
// marked so, bare with fprintf; a client reads them back with
// match_log_line against the same format.
//
// In a format, "%s" is a field that ends at the last place where the rest
// of the line still matches, and "%-s" (printed the same) one that ends at
// the first: "%-s" comes before a separator that a later field may hold.
// "%d", "%u" and "%x" are numbers, "%.1f" and "%.2f" decimals.
#pragma once

#include <string>
#include <vector>

inline constexpr char WRAPPER_STARTING_LINE[] = "wrapper: starting\n";
inline constexpr char FINISH_CALLED_LINE[] = "called noxta_finish\n";
// The lock's error code, the seconds it waits.
inline constexpr char LOCK_WAIT_LINE[] = "Can't acquire lockfile (%d) - waiting %ds\n";
inline constexpr char LOCK_GAVE_UP_LINE[] = "Can't acquire lockfile (%d) - exiting\n";
// The runtime's words for a lost client, by heartbeat and by process id.
inline constexpr char NO_HEARTBEAT_LINE[] = "No heartbeat from client for 30 sec - exiting\n";
inline constexpr char CLIENT_GONE_LINE[] = "NOXTA client no longer exists - exiting\n";
// The request (end_request_name) and where it came from (REQUEST_SOURCE_*).
inline constexpr char ENDING_JOB_LINE[] = "wrapper: %-s (%s): ending the job\n";
// The task's application, where the request came from.
inline constexpr char SUSPENDED_TASK_LINE[] = "wrapper: suspended task %s (%s)\n";
inline constexpr char RESUMED_TASK_LINE[] = "wrapper: resumed task %s (%s)\n";
// The program's path, its command line.
inline constexpr char TASK_RUNNING_LINE[] = "wrapper: running %-s (%s)\n";
// The application, its exit status, what ended it ("", ", killed by
// signal 9, SIGKILL", ", stopped at its time limit"), wall and CPU seconds.
inline constexpr char TASK_ENDED_LINE[] = "wrapper: task %s ended: exit status %d%s; wall %.1f s, CPU %.2f s\n";
// The application, which standard file ("input", ...), its path, why.
inline constexpr char STANDARD_FILE_LINE[] = "wrapper: task %-s: can't open its %s %s: %s\n";
// The archive's logical name.
inline constexpr char ARCHIVE_SKIPPED_LINE[] = "wrapper: skipped input archive %s: not in the slot\n";
// The daemon's application, its exit status, what ended it.
inline constexpr char DAEMON_ENDED_LINE[] = "wrapper: daemon %-s ended on its own with exit status 0x%x%s\n";
// The job file's failures that `slotctl check` explains.
inline constexpr char JOB_FILE_UNREADABLE_LINE[] = "can't open job file %s\n";
inline constexpr char JOB_FILE_UNPARSED_LINE[] = "can't parse job file: %d\n";
// A value of job.xml cut at its limit: the element, the task, the limit.
inline constexpr char JOB_FILE_TOO_LONG_LINE[] =
    "job.xml: %s of task %s is longer than %d characters (after macro expansion)\n";
// A pattern of zip_output that does not compile: the pattern, why.
inline constexpr char JOB_FILE_BAD_PATTERN_LINE[] = "job.xml: the filename pattern %s of zip_output does not compile: %s\n";
// Written bare: the pattern compiler's code; the program's path (or name).
inline constexpr char PATTERN_FAILED_LINE[] = "re_comp_w() failed: %d\n";
inline constexpr char PROGRAM_MISSING_LINE[] = "application %s missing\n";
inline constexpr char PROGRAM_NAME_TOO_LONG_LINE[] = "application %s missing: the name is longer than %d characters\n";
inline constexpr char PROGRAM_PATH_TOO_LONG_LINE[] = "application %s missing: its path is longer than %d characters\n";
// Written bare by a task launch without its standard input.
inline constexpr char NO_STDIN_LINE[] = "Error: startup_info.hStdInput is NULL\n";

// Where a request that ends the job or suspends a task came from.
inline constexpr char REQUEST_SOURCE_CLIENT[] = "client";
inline constexpr char REQUEST_SOURCE_SIGNAL[] = "signal %s";  // the signal's name
inline constexpr char REQUEST_SOURCE_CLIENT_PROCESS_GONE[] = "client process gone";
inline constexpr char REQUEST_SOURCE_NO_HEARTBEAT[] = "no heartbeat for 30 s";

// The request of an ENDING_JOB_LINE.
enum END_REQUEST { REQUEST_NONE, REQUEST_QUIT, REQUEST_ABORT, REQUEST_CLIENT_LOST };

// The request's words: "quit", "abort", "client lost"; "" for none.
const char* end_request_name(END_REQUEST request);

// The request of its words; REQUEST_NONE for others.
END_REQUEST end_request_of_name(const std::string& name);

// Matches text (one line, without its line end; the format's line end is
// not matched) against format. True with fields holding the text of each
// conversion in order; false, fields cleared, when the line is not one of
// this format.
bool match_log_line(const char* format, const std::string& text, std::vector<std::string>& fields);
