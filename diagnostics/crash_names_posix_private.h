// Names the POSIX crash report gives to fatal signals, to the si_code values
// that say what raised them, and to thread states of /proc. Async-signal-safe
// (fixed tables).
#pragma once

// "Segmentation fault" and the like; "Unknown signal" for another number.
const char* diagnostics_signal_description(int signal_number);
// "SIGSEGV" and the like; "SIG?" for another number.
const char* diagnostics_signal_name(int signal_number);
// What si_code says for that signal: "address not mapped to object",
// "sent by kill", ...; "unknown cause" for a value the tables do not hold.
const char* diagnostics_signal_code_meaning(int signal_number, int code);
// The state letter of /proc/<pid>/task/<tid>/stat: "Running", "Sleeping",
// ...; "Unknown" for a letter the table does not hold.
const char* diagnostics_proc_state_name(char state);
