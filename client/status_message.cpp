#include "client/status_message.h"

#include <cstdint>

#include "common/xml.h"

bool parse_status_message(const char* text, STATUS_REPORT& report) {
    report = STATUS_REPORT();
    bool cpu = line_double(text, "<current_cpu_time>", report.current_cpu_time);
    bool checkpoint = line_double(text, "<checkpoint_cpu_time>", report.checkpoint_cpu_time);
    report.has_fraction = line_double(text, "<fraction_done>", report.fraction_done);
    int32_t flag = 0;
    report.want_network = line_int(text, "<want_network>", flag) && flag != 0;
    int32_t pid = 0;
    if (line_int(text, "<other_pid>", pid)) report.other_pid = pid;
    line_double(text, "<bytes_sent>", report.bytes_sent);
    line_double(text, "<bytes_received>", report.bytes_received);
    return cpu && checkpoint;
}
