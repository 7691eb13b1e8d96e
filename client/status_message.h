// The status messages an application puts on the status channel, as the
// client reads them: the CPU times and the fraction done, and the optional
// lines of the timer's form.
#pragma once

struct STATUS_REPORT {
    double current_cpu_time = 0;     // seconds
    double checkpoint_cpu_time = 0;  // seconds
    bool has_fraction = false;
    double fraction_done = 0;        // as reported; only when has_fraction
    bool want_network = false;
    int other_pid = 0;
    double bytes_sent = 0;
    double bytes_received = 0;
};

// Reads the fields of a status message (each item found by substring
// search). True when both CPU times were found as finite numbers; the other
// fields are optional. report is reset first.
bool parse_status_message(const char* text, STATUS_REPORT& report);
