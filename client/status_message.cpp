/*
 * Pulls the fields of one status message out of its text with a separate search for each start
 * tag, so no item depends on the one before it.
 */
#include "client/status_message.h"

#include <cstdint>

#include "common/xml.h"
#include "link/status_elements.h"

bool parse_status_message(const char* text, STATUS_REPORT& report) {
    report = STATUS_REPORT();
    bool cpu = line_double(text, start_tag(CURRENT_CPU_TIME_ELEMENT).c_str(), report.current_cpu_time);
    bool checkpoint = line_double(text, start_tag(CHECKPOINT_CPU_TIME_ELEMENT).c_str(), report.checkpoint_cpu_time);
    report.has_fraction = line_double(text, start_tag(FRACTION_DONE_ELEMENT).c_str(), report.fraction_done);
    int32_t flag = 0;
    // Needs both a readable integer and a non-zero one: a value of 0 reads the same as an absent
    // line.
    report.want_network = line_int(text, start_tag(WANT_NETWORK_ELEMENT).c_str(), flag) && flag != 0;
    int32_t pid = 0;
    if (line_int(text, start_tag(OTHER_PID_ELEMENT).c_str(), pid)) report.other_pid = pid;
    line_double(text, start_tag(BYTES_SENT_ELEMENT).c_str(), report.bytes_sent);
    line_double(text, start_tag(BYTES_RECEIVED_ELEMENT).c_str(), report.bytes_received);
    return cpu && checkpoint;
}
