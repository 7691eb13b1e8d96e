/*
 * Defines the status report's element names and puts angle brackets around one; start_tag copies
 * its argument unescaped, so it must already be a plain name.
 */
#include "link/status_elements.h"

const char* const CURRENT_CPU_TIME_ELEMENT = "current_cpu_time";
const char* const CHECKPOINT_CPU_TIME_ELEMENT = "checkpoint_cpu_time";
const char* const WANT_NETWORK_ELEMENT = "want_network";
const char* const FRACTION_DONE_ELEMENT = "fraction_done";
const char* const OTHER_PID_ELEMENT = "other_pid";
const char* const BYTES_SENT_ELEMENT = "bytes_sent";
const char* const BYTES_RECEIVED_ELEMENT = "bytes_received";

std::string start_tag(const char* name) { return std::string("<") + name + ">"; }
