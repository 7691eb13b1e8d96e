// The user's computing preferences as the client hands them over in
// "<global_preferences>": when and how hard to compute, disk, memory and
// network limits, and time-of-day windows, with their defaults, clamps and
// the venue rule.
#pragma once

#include "common/xml.h"

// A time-of-day window; hours are real numbers (8.5 is 08:30).
struct HOUR_SPAN {
    bool present;  // used for the per-day windows
    double start_hour;
    double end_hour;
};

// A daily window plus one optional window per weekday (0 Sunday .. 6
// Saturday); a present day replaces the daily window on that day.
struct WEEK_HOURS {
    HOUR_SPAN every_day;  // only its hours are used
    HOUR_SPAN days[7];

    // Hours 0 and every day cleared.
    void clear();
};

struct GLOBAL_PREFS {
    double mod_time;  // seconds since 1970 (UTC), never in the future
    double battery_charge_min_pct;
    double battery_max_temperature;
    bool confirm_before_connecting;
    double cpu_scheduling_period_minutes;
    WEEK_HOURS compute_hours;
    double cpu_usage_limit;  // percent, 0 < value <= 100
    double daily_xfer_limit_mb;
    int daily_xfer_period_days;
    double disk_interval;
    double disk_max_used_gb;
    double disk_max_used_pct;
    double disk_min_free_gb;
    bool dont_verify_images;
    bool hangup_if_dialed;
    double idle_time_to_run;
    bool leave_apps_in_memory;
    double max_bytes_sec_down;
    double max_bytes_sec_up;
    int max_cpus;
    double max_ncpus_pct;  // 0 to 100
    WEEK_HOURS network_hours;
    bool network_wifi_only;
    double ram_max_used_busy_fraction;  // element ram_max_used_busy_pct
    double ram_max_used_idle_fraction;  // element ram_max_used_idle_pct
    bool run_gpu_if_user_active;
    bool run_if_user_active;
    bool run_on_batteries;
    double suspend_cpu_usage;
    double suspend_if_no_recent_input;
    double vm_max_used_fraction;  // element vm_max_used_pct
    double work_buf_additional_days;
    double work_buf_min_days;
    char source_project[256];
    char source_scheduler[256];  // read, never written
    bool host_specific;          // read, never written
    bool override_file_present;  // written, never read

    // Clears both weeks completely, then reset; override_file_present false.
    GLOBAL_PREFS();
    // Defaults for every field from battery_charge_min_pct to
    // work_buf_min_days, both weeks at hours 0 with no day present.
    // mod_time, the sources, host_specific and override_file_present stay.
    void set_defaults();
    // set_defaults, then mod_time 0, the sources empty, host_specific false.
    void reset();
    // The flags that an element must set to true become false;
    // network_wifi_only becomes true.
    void reset_flags();
    // reset, reset_flags, then parse_override; its result.
    int parse_xml(XML_READER& reader, const char* host_venue, bool& found_venue);
    // Reads the elements of "<global_preferences>" into the record. Inside a
    // venue element only the venue named host_venue counts: it starts from
    // the defaults and ends the parse. 0, or ERR_XML_SYNTAX when the input
    // ends first (what was read stays).
    int parse_override(XML_READER& reader, const char* host_venue, bool& found_venue);
    // Reads one "<day_prefs>" element into the weeks. ERR_XML_SYNTAX, with
    // nothing changed, for a missing or bad day_of_week or an early end.
    int parse_day(XML_READER& reader);
    // Writes the whole record; returns 0.
    int write_xml(TEXT_STREAM& out) const;
    // Writes one "<day_prefs>" element per day present in either week.
    void write_day_prefs(TEXT_STREAM& out) const;
};
