// The elements of a status report, the one message the application sends
// on the status channel: each "<NAME>value</NAME>" on a line of its own, in
// this order. The client reads each value by its element.
#pragma once

#include <string>

extern const char* const CURRENT_CPU_TIME_ELEMENT;     // "current_cpu_time", seconds ("%e")
extern const char* const CHECKPOINT_CPU_TIME_ELEMENT;  // "checkpoint_cpu_time", seconds ("%e")
extern const char* const WANT_NETWORK_ELEMENT;         // "want_network", 1 when the application asks
extern const char* const FRACTION_DONE_ELEMENT;        // "fraction_done", 0 to 1 ("%e")
extern const char* const OTHER_PID_ELEMENT;            // "other_pid", another process's id ("%d")
extern const char* const BYTES_SENT_ELEMENT;           // "bytes_sent" ("%f")
extern const char* const BYTES_RECEIVED_ELEMENT;       // "bytes_received" ("%f")

// "<NAME>", the start tag by which a reader finds the element's value.
std::string start_tag(const char* name);
