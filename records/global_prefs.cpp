#include "records/global_prefs.h"

#include <cstring>

#include "common/error_codes.h"
#include "common/process.h"
#include "records/read_helpers_private.h"

void WEEK_HOURS::clear() {
    every_day.present = false;
    every_day.start_hour = 0;
    every_day.end_hour = 0;
    for (HOUR_SPAN& day : days) {
        day.present = false;
        day.start_hour = 0;
        day.end_hour = 0;
    }
}

GLOBAL_PREFS::GLOBAL_PREFS() {
    compute_hours.clear();
    network_hours.clear();
    override_file_present = false;
    reset();
}

void GLOBAL_PREFS::set_defaults() {
    battery_charge_min_pct = 90;
    battery_max_temperature = 40;
    confirm_before_connecting = true;
    cpu_scheduling_period_minutes = 60;
    compute_hours.clear();
    cpu_usage_limit = 100;
    daily_xfer_limit_mb = 0;
    daily_xfer_period_days = 0;
    disk_interval = 60;
    disk_max_used_gb = 0;
    disk_max_used_pct = 90;
    disk_min_free_gb = 0.1;
    dont_verify_images = false;
    hangup_if_dialed = false;
    idle_time_to_run = 3;
    leave_apps_in_memory = false;
    max_bytes_sec_down = 0;
    max_bytes_sec_up = 0;
    max_cpus = 0;
    max_ncpus_pct = 0;
    network_hours.clear();
    network_wifi_only = false;
    ram_max_used_busy_fraction = 0.5;
    ram_max_used_idle_fraction = 0.9;
    run_gpu_if_user_active = false;
    run_if_user_active = true;
    run_on_batteries = true;
    suspend_cpu_usage = 25;
    suspend_if_no_recent_input = 0;
    vm_max_used_fraction = 0.75;
    work_buf_additional_days = 0.5;
    work_buf_min_days = 0.1;
}

void GLOBAL_PREFS::reset() {
    set_defaults();
    mod_time = 0;
    source_project[0] = 0;
    source_scheduler[0] = 0;
    host_specific = false;
}

void GLOBAL_PREFS::reset_flags() {
    run_on_batteries = false;
    run_if_user_active = false;
    leave_apps_in_memory = false;
    confirm_before_connecting = false;
    hangup_if_dialed = false;
    dont_verify_images = false;
    network_wifi_only = true;
}

int GLOBAL_PREFS::parse_xml(XML_READER& reader, const char* host_venue, bool& found_venue) {
    reset();
    reset_flags();
    return parse_override(reader, host_venue, found_venue);
}

namespace {

// A double that must not be negative.
bool read_non_negative(XML_READER& reader, const char* name, double& field) {
    double value;
    if (!reader.read_double(name, value)) return false;
    field = value < 0 ? 0 : value;
    return true;
}

// A percentage element held as a fraction; 0 (when zero_is_full) means 100.
bool read_percent_fraction(XML_READER& reader, const char* name, double& field,
                           bool zero_is_full) {
    double value;
    if (!reader.read_double(name, value)) return false;
    if (zero_is_full && value == 0) value = 100;
    field = value * 0.01;
    return true;
}

}  // namespace

int GLOBAL_PREFS::parse_override(XML_READER& reader, const char* host_venue, bool& found_venue) {
    found_venue = false;
    bool in_venue = false;
    bool in_host_venue = false;
    char attrs[256];
    if (!host_venue) host_venue = "";

    for (;;) {
        attrs[0] = 0;
        if (reader.next_tag(attrs, sizeof(attrs))) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("global_preferences")) continue;
        if (reader.tag_is("/global_preferences")) return 0;

        if (in_venue) {
            if (reader.tag_is("/venue")) {
                if (in_host_venue) return 0;
                in_venue = false;
                continue;
            }
            if (!in_host_venue) continue;
        } else if (strstr(reader.tag_buf, "venue")) {
            in_venue = true;
            char venue_name[256];
            attr_value(attrs, "name", venue_name, sizeof(venue_name));
            if (strcmp(venue_name, host_venue) == 0) {
                // The host's venue replaces what was read before it.
                set_defaults();
                reset_flags();
                in_host_venue = true;
                found_venue = true;
            }
            continue;
        }

        if (read_text_field(reader, "source_project", source_project, sizeof(source_project)))
            continue;
        if (read_text_field(reader, "source_scheduler", source_scheduler,
                            sizeof(source_scheduler)))
            continue;
        double value;
        if (reader.read_double("mod_time", value)) {
            double now = wall_clock_seconds();
            mod_time = value > now ? now : value;
            continue;
        }
        if (reader.read_double("battery_charge_min_pct", battery_charge_min_pct)) continue;
        if (reader.read_double("battery_max_temperature", battery_max_temperature)) continue;
        if (reader.read_bool("run_on_batteries", run_on_batteries)) continue;
        if (reader.read_bool("run_if_user_active", run_if_user_active)) continue;
        if (reader.read_bool("run_gpu_if_user_active", run_gpu_if_user_active)) continue;
        if (reader.read_double("idle_time_to_run", idle_time_to_run)) continue;
        if (reader.read_double("suspend_if_no_recent_input", suspend_if_no_recent_input)) continue;
        if (reader.read_double("suspend_cpu_usage", suspend_cpu_usage)) continue;
        if (reader.read_double("start_hour", compute_hours.every_day.start_hour)) continue;
        if (reader.read_double("end_hour", compute_hours.every_day.end_hour)) continue;
        if (reader.read_double("net_start_hour", network_hours.every_day.start_hour)) continue;
        if (reader.read_double("net_end_hour", network_hours.every_day.end_hour)) continue;
        if (reader.tag_is("day_prefs")) {
            parse_day(reader);
            continue;
        }
        if (reader.read_bool("leave_apps_in_memory", leave_apps_in_memory)) continue;
        if (reader.read_bool("confirm_before_connecting", confirm_before_connecting)) continue;
        if (reader.read_bool("hangup_if_dialed", hangup_if_dialed)) continue;
        if (reader.read_bool("dont_verify_images", dont_verify_images)) continue;
        if (read_non_negative(reader, "work_buf_min_days", work_buf_min_days)) continue;
        if (read_non_negative(reader, "work_buf_additional_days", work_buf_additional_days))
            continue;
        if (reader.read_double("max_ncpus_pct", value)) {
            max_ncpus_pct = value < 0 ? 0 : (value > 100 ? 100 : value);
            continue;
        }
        int32_t count;
        if (reader.read_int("max_cpus", count)) {
            max_cpus = count < 0 ? 0 : count;
            continue;
        }
        if (read_non_negative(reader, "disk_interval", disk_interval)) continue;
        if (reader.read_double("cpu_scheduling_period_minutes", value)) {
            cpu_scheduling_period_minutes = value < 0.0001 ? 60 : value;
            continue;
        }
        if (reader.read_double("disk_max_used_gb", disk_max_used_gb)) continue;
        if (reader.read_double("disk_max_used_pct", disk_max_used_pct)) continue;
        if (reader.read_double("disk_min_free_gb", disk_min_free_gb)) continue;
        if (read_percent_fraction(reader, "vm_max_used_pct", vm_max_used_fraction, false)) continue;
        if (read_percent_fraction(reader, "ram_max_used_busy_pct", ram_max_used_busy_fraction,
                                  true))
            continue;
        if (read_percent_fraction(reader, "ram_max_used_idle_pct", ram_max_used_idle_fraction,
                                  true))
            continue;
        if (read_non_negative(reader, "max_bytes_sec_up", max_bytes_sec_up)) continue;
        if (read_non_negative(reader, "max_bytes_sec_down", max_bytes_sec_down)) continue;
        if (reader.read_double("cpu_usage_limit", value)) {
            if (value > 0 && value <= 100) cpu_usage_limit = value;
            continue;
        }
        if (reader.read_double("daily_xfer_limit_mb", value)) {
            if (value >= 0) daily_xfer_limit_mb = value;
            continue;
        }
        if (reader.read_int("daily_xfer_period_days", count)) {
            if (count >= 0) daily_xfer_period_days = count;
            continue;
        }
        if (reader.read_bool("network_wifi_only", network_wifi_only)) continue;
        if (reader.read_bool("host_specific", host_specific)) continue;
        skip_current(reader, false, "GLOBAL_PREFS::parse_override");
    }
}

int GLOBAL_PREFS::parse_day(XML_READER& reader) {
    int32_t day = -1;
    double start = 0, end = 0, net_start = 0, net_end = 0;
    bool compute_seen = false, network_seen = false;
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/day_prefs")) break;
        if (reader.read_int("day_of_week", day)) continue;
        if (reader.read_double("start_hour", start) || reader.read_double("end_hour", end)) {
            compute_seen = true;
            continue;
        }
        if (reader.read_double("net_start_hour", net_start) ||
            reader.read_double("net_end_hour", net_end)) {
            network_seen = true;
            continue;
        }
        skip_current(reader, true, "GLOBAL_PREFS::parse_day");
    }
    if ((unsigned)day > 6) return ERR_XML_SYNTAX;
    if (compute_seen) {
        HOUR_SPAN& span = compute_hours.days[day];
        span.present = true;
        span.start_hour = start;
        span.end_hour = end;
    }
    if (network_seen) {
        HOUR_SPAN& span = network_hours.days[day];
        span.present = true;
        span.start_hour = net_start;
        span.end_hour = net_end;
    }
    return 0;
}

int GLOBAL_PREFS::write_xml(TEXT_STREAM& out) const {
    out.print(
        "<global_preferences>\n"
        "   <source_project>%s</source_project>\n"
        "   <mod_time>%f</mod_time>\n"
        "   <battery_charge_min_pct>%f</battery_charge_min_pct>\n"
        "   <battery_max_temperature>%f</battery_max_temperature>\n"
        "   <run_on_batteries>%d</run_on_batteries>\n"
        "   <run_if_user_active>%d</run_if_user_active>\n"
        "   <run_gpu_if_user_active>%d</run_gpu_if_user_active>\n"
        "   <suspend_if_no_recent_input>%f</suspend_if_no_recent_input>\n"
        "   <suspend_cpu_usage>%f</suspend_cpu_usage>\n"
        "   <start_hour>%f</start_hour>\n"
        "   <end_hour>%f</end_hour>\n"
        "   <net_start_hour>%f</net_start_hour>\n"
        "   <net_end_hour>%f</net_end_hour>\n"
        "   <leave_apps_in_memory>%d</leave_apps_in_memory>\n"
        "   <confirm_before_connecting>%d</confirm_before_connecting>\n"
        "   <hangup_if_dialed>%d</hangup_if_dialed>\n"
        "   <dont_verify_images>%d</dont_verify_images>\n"
        "   <work_buf_min_days>%f</work_buf_min_days>\n"
        "   <work_buf_additional_days>%f</work_buf_additional_days>\n"
        "   <max_ncpus_pct>%f</max_ncpus_pct>\n"
        "   <cpu_scheduling_period_minutes>%f</cpu_scheduling_period_minutes>\n"
        "   <disk_interval>%f</disk_interval>\n"
        "   <disk_max_used_gb>%f</disk_max_used_gb>\n"
        "   <disk_max_used_pct>%f</disk_max_used_pct>\n"
        "   <disk_min_free_gb>%f</disk_min_free_gb>\n"
        "   <vm_max_used_pct>%f</vm_max_used_pct>\n"
        "   <ram_max_used_busy_pct>%f</ram_max_used_busy_pct>\n"
        "   <ram_max_used_idle_pct>%f</ram_max_used_idle_pct>\n"
        "   <idle_time_to_run>%f</idle_time_to_run>\n"
        "   <max_bytes_sec_up>%f</max_bytes_sec_up>\n"
        "   <max_bytes_sec_down>%f</max_bytes_sec_down>\n"
        "   <cpu_usage_limit>%f</cpu_usage_limit>\n"
        "   <daily_xfer_limit_mb>%f</daily_xfer_limit_mb>\n"
        "   <daily_xfer_period_days>%d</daily_xfer_period_days>\n"
        "   <override_file_present>%d</override_file_present>\n"
        "   <network_wifi_only>%d</network_wifi_only>\n",
        escape_xml_text(source_project).c_str(), mod_time, battery_charge_min_pct, battery_max_temperature,
        run_on_batteries ? 1 : 0, run_if_user_active ? 1 : 0, run_gpu_if_user_active ? 1 : 0,
        suspend_if_no_recent_input, suspend_cpu_usage, compute_hours.every_day.start_hour,
        compute_hours.every_day.end_hour, network_hours.every_day.start_hour,
        network_hours.every_day.end_hour, leave_apps_in_memory ? 1 : 0,
        confirm_before_connecting ? 1 : 0, hangup_if_dialed ? 1 : 0, dont_verify_images ? 1 : 0,
        work_buf_min_days, work_buf_additional_days, max_ncpus_pct, cpu_scheduling_period_minutes,
        disk_interval, disk_max_used_gb, disk_max_used_pct, disk_min_free_gb,
        vm_max_used_fraction * 100, ram_max_used_busy_fraction * 100,
        ram_max_used_idle_fraction * 100, idle_time_to_run, max_bytes_sec_up, max_bytes_sec_down,
        cpu_usage_limit, daily_xfer_limit_mb, daily_xfer_period_days,
        override_file_present ? 1 : 0, network_wifi_only ? 1 : 0);
    if (max_cpus) out.print("   <max_cpus>%d</max_cpus>\n", max_cpus);
    write_day_prefs(out);
    out.print("</global_preferences>\n");
    return 0;
}

void GLOBAL_PREFS::write_day_prefs(TEXT_STREAM& out) const {
    for (int day = 0; day < 7; ++day) {
        const HOUR_SPAN& cpu = compute_hours.days[day];
        const HOUR_SPAN& net = network_hours.days[day];
        if (!cpu.present && !net.present) continue;
        out.print("   <day_prefs>\n      <day_of_week>%d</day_of_week>\n", day);
        if (cpu.present) {
            out.print("      <start_hour>%.02f</start_hour>\n      <end_hour>%.02f</end_hour>\n",
                      cpu.start_hour, cpu.end_hour);
        }
        if (net.present) {
            out.print(
                "      <net_start_hour>%.02f</net_start_hour>\n"
                "      <net_end_hour>%.02f</net_end_hour>\n",
                net.start_hour, net.end_hour);
        }
        out.print("   </day_prefs>\n");
    }
}
