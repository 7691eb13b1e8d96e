/*
 * Holds the user's preferences in one table of rows plus two week structures that cover the
 * per-day hours. Reading goes through parse_xml, which starts from a fresh record, or
 * parse_override, which lays the elements over what the record already holds. Both take plain
 * fields through the table and hand day windows to parse_day. A venue that matches the host's
 * throws away the values read before it, apart from those the defaults keep. Writing walks the
 * same table, then adds the day windows.
 */
#include "records/global_prefs.h"

#include <cstring>

#include "common/error_codes.h"
#include "records/read_helpers_private.h"
#include "records/record_fields_private.h"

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

namespace {

#define AT(member) FIELD_MEMBER(GLOBAL_PREFS, member)

// In the order of the writer, with the defaults that set_defaults gives.
constexpr FIELD ROWS[] = {
    {"source_project", FIELD_TEXT, AT(source_project), FIELD_KEPT_BY_DEFAULTS},
    {"source_scheduler", FIELD_TEXT, AT(source_scheduler), FIELD_READING | FIELD_KEPT_BY_DEFAULTS},
    {"mod_time", FIELD_DOUBLE, AT(mod_time), FIELD_KEPT_BY_DEFAULTS, 0, NOT_AFTER_NOW},
    {"battery_charge_min_pct", FIELD_DOUBLE, AT(battery_charge_min_pct), 0, 90},
    {"battery_max_temperature", FIELD_DOUBLE, AT(battery_max_temperature), 0, 40},
    {"run_on_batteries", FIELD_BOOL, AT(run_on_batteries), FIELD_RESET_FLAG_OFF, 1},
    {"run_if_user_active", FIELD_BOOL, AT(run_if_user_active), FIELD_RESET_FLAG_OFF, 1},
    {"run_gpu_if_user_active", FIELD_BOOL, AT(run_gpu_if_user_active)},
    {"suspend_if_no_recent_input", FIELD_DOUBLE, AT(suspend_if_no_recent_input)},
    {"suspend_cpu_usage", FIELD_DOUBLE, AT(suspend_cpu_usage), 0, 25},
    {"start_hour", FIELD_DOUBLE, AT(compute_hours.every_day.start_hour)},
    {"end_hour", FIELD_DOUBLE, AT(compute_hours.every_day.end_hour)},
    {"net_start_hour", FIELD_DOUBLE, AT(network_hours.every_day.start_hour)},
    {"net_end_hour", FIELD_DOUBLE, AT(network_hours.every_day.end_hour)},
    {"leave_apps_in_memory", FIELD_BOOL, AT(leave_apps_in_memory), FIELD_RESET_FLAG_OFF},
    {"confirm_before_connecting", FIELD_BOOL, AT(confirm_before_connecting), FIELD_RESET_FLAG_OFF, 1},
    {"hangup_if_dialed", FIELD_BOOL, AT(hangup_if_dialed), FIELD_RESET_FLAG_OFF},
    {"dont_verify_images", FIELD_BOOL, AT(dont_verify_images), FIELD_RESET_FLAG_OFF},
    {"work_buf_min_days", FIELD_DOUBLE, AT(work_buf_min_days), 0, 0.1, clamped(0, FIELD_HUGE)},
    {"work_buf_additional_days", FIELD_DOUBLE, AT(work_buf_additional_days), 0, 0.5,
     clamped(0, FIELD_HUGE)},
    {"max_ncpus_pct", FIELD_DOUBLE, AT(max_ncpus_pct), 0, 0, clamped(0, 100)},
    {"cpu_scheduling_period_minutes", FIELD_DOUBLE, AT(cpu_scheduling_period_minutes), 0, 60,
     below_is(0.0001, 60)},
    {"disk_interval", FIELD_DOUBLE, AT(disk_interval), 0, 60, clamped(0, FIELD_HUGE)},
    {"disk_max_used_gb", FIELD_DOUBLE, AT(disk_max_used_gb)},
    {"disk_max_used_pct", FIELD_DOUBLE, AT(disk_max_used_pct), 0, 90},
    {"disk_min_free_gb", FIELD_DOUBLE, AT(disk_min_free_gb), 0, 0.1},
    {"vm_max_used_pct", FIELD_PERCENT, AT(vm_max_used_fraction), 0, 0.75},
    {"ram_max_used_busy_pct", FIELD_PERCENT, AT(ram_max_used_busy_fraction), 0, 0.5, zero_is(100)},
    {"ram_max_used_idle_pct", FIELD_PERCENT, AT(ram_max_used_idle_fraction), 0, 0.9, zero_is(100)},
    {"idle_time_to_run", FIELD_DOUBLE, AT(idle_time_to_run), 0, 3},
    {"max_bytes_sec_up", FIELD_DOUBLE, AT(max_bytes_sec_up), 0, 0, clamped(0, FIELD_HUGE)},
    {"max_bytes_sec_down", FIELD_DOUBLE, AT(max_bytes_sec_down), 0, 0, clamped(0, FIELD_HUGE)},
    {"cpu_usage_limit", FIELD_DOUBLE, AT(cpu_usage_limit), 0, 100, ignored_outside(ABOVE_ZERO, 100)},
    {"daily_xfer_limit_mb", FIELD_DOUBLE, AT(daily_xfer_limit_mb), 0, 0,
     ignored_outside(0, FIELD_HUGE)},
    {"daily_xfer_period_days", FIELD_INT, AT(daily_xfer_period_days), 0, 0,
     ignored_outside(0, FIELD_HUGE)},
    {"override_file_present", FIELD_BOOL, AT(override_file_present),
     FIELD_WRITING | FIELD_KEPT_BY_RESET},
    {"network_wifi_only", FIELD_BOOL, AT(network_wifi_only), FIELD_RESET_FLAG_ON},
    {"max_cpus", FIELD_INT, AT(max_cpus), FIELD_IF_SET, 0, clamped(0, FIELD_HUGE)},
    {"host_specific", FIELD_BOOL, AT(host_specific), FIELD_READING | FIELD_KEPT_BY_DEFAULTS},
};
// The table walks reach members through an offset and a cast, so a kind that does not match its
// member's type must stop the build. Tags and flags are not checked here.
static_assert(rows_fit(ROWS), "each kind fits its member");

#undef AT

}  // namespace

const FIELD_TABLE GLOBAL_PREFS_FIELDS = table_of(ROWS);

namespace {

// Every field without one of the keep flags to its default, both weeks to
// hours 0 with no day present.
void clear_prefs(GLOBAL_PREFS& prefs, uint32_t keep) {
    clear_fields(GLOBAL_PREFS_FIELDS, &prefs, keep);
    // The table has rows only for the daily hours. The present flags and the seven days have none,
    // so both weeks are cleared here, whatever keep says.
    prefs.compute_hours.clear();
    prefs.network_hours.clear();
}

}  // namespace

GLOBAL_PREFS::GLOBAL_PREFS() {
    // With no keep flag even override_file_present is cleared. The reset flags are not applied, so
    // a new record has run_on_batteries true and network_wifi_only false.
    clear_prefs(*this, 0);
}

void GLOBAL_PREFS::set_defaults() {
    clear_prefs(*this, FIELD_KEPT_BY_DEFAULTS | FIELD_KEPT_BY_RESET);
}

void GLOBAL_PREFS::reset() {
    clear_prefs(*this, FIELD_KEPT_BY_RESET);
}

// Writes through a bool pointer, so the two reset flags may stand only on rows of bool members;
// rows_fit does not check this. A bool row with neither flag, such as run_gpu_if_user_active, is
// left as it is.
void GLOBAL_PREFS::reset_flags() {
    for (const FIELD& row : GLOBAL_PREFS_FIELDS) {
        if (row.flags & (FIELD_RESET_FLAG_OFF | FIELD_RESET_FLAG_ON)) {
            *(bool*)field_at(this, row) = (row.flags & FIELD_RESET_FLAG_ON) != 0;
        }
    }
}

int GLOBAL_PREFS::parse_xml(XML_READER& reader, const char* host_venue, bool& found_venue) {
    // The order matters: reset makes run_on_batteries true by default, then reset_flags makes it
    // false, so it ends true only if an element says so. Swapped, a missing element would leave it
    // true.
    reset();
    reset_flags();
    return parse_override(reader, host_venue, found_venue);
}

// Does not reset first: a field without an element keeps its earlier value, unless the host's
// venue is met. The scan is outside a venue, inside a foreign one whose elements are passed over,
// or inside the host's.
int GLOBAL_PREFS::parse_override(XML_READER& reader, const char* host_venue, bool& found_venue) {
    found_venue = false;
    bool in_venue = false;
    bool in_host_venue = false;
    char attrs[256];
    if (!host_venue) host_venue = "";

    for (;;) {
        // Emptied each round, so that a venue is not matched against attributes left from an
        // earlier tag.
        attrs[0] = 0;
        if (reader.next_tag(attrs, sizeof(attrs))) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        // Passed over, so the caller may start before or just after the opening tag.
        if (reader.tag_is("global_preferences")) continue;
        if (reader.tag_is("/global_preferences")) return 0;

        if (in_venue) {
            if (reader.tag_is("/venue")) {
                // Ends the read at once, so general elements after the venue cannot overwrite its
                // values. The reader then stands behind the venue's end tag, not behind that of
                // the preferences.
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

        // Taken before the table, because a day's start_hour and end_hour have the same tags as
        // the daily rows and would overwrite the daily window. The result is dropped: a day with a
        // bad number changes nothing and the read goes on.
        if (reader.tag_is("day_prefs")) {
            parse_day(reader);
            continue;
        }
        // No row is a nested record, so the result is only 0 or FIELD_NOT_READ. The row's limit
        // applies here: a ram_max_used_busy_pct of 0 becomes 100 and is held as 1.0, while a
        // cpu_usage_limit of 150 is ignored and the earlier value stays.
        if (read_field(reader, GLOBAL_PREFS_FIELDS, this, FIELD_READ_ALL) == FIELD_NOT_READ) {
            skip_current(reader, false, "GLOBAL_PREFS::parse_override");
        }
    }
}

int GLOBAL_PREFS::parse_day(XML_READER& reader) {
    // Values gather in locals because day_of_week may come after the hours, and nothing may reach
    // the weeks until the day is known to be good.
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
    // One comparison covers both ends: as unsigned, the initial -1 becomes a huge number and fails
    // just as 7 does. It must come before day is used as an index.
    if ((unsigned)day > 6) return ERR_XML_SYNTAX;
    // One of the two hours is enough to mark the day, and the other is then 0. A week whose hours
    // were not given keeps what it had for that day.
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
    out.print("<global_preferences>\n");
    // Naming only FIELD_WRITING leaves out the rows marked FIELD_READING, source_scheduler and
    // host_specific. max_cpus is left out when it is 0.
    write_fields(out, GLOBAL_PREFS_FIELDS, this, "   ", FIELD_WRITING);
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
        // Each week's hours are written only if present, so that reading them back does not mark a
        // day the record did not have. Two decimals are kept: 8.5 is written 8.50.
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
