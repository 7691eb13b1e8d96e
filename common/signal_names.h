// The names of signals ("SIGKILL"), as the wrapper's log, slotctl and the
// crash report write them. Async-signal-safe (a fixed table).
#pragma once

// The name of signal_number; "" for a number this platform gives no name
// (Win32 names only the C standard's six).
const char* signal_name(int signal_number);
