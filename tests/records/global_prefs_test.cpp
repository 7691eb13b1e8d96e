// Global preferences: defaults, clamps, the venue rule, the day rules and
// the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/error_codes.h"
#include "common/process.h"
#include "records/global_prefs.h"
#include "tests/records/records_test_util.h"

using records_test::printed;
using records_test::XML_INPUT;

namespace {

// Parses "<global_preferences>inner</global_preferences>" with host_venue.
int parse_prefs(const std::string& inner, GLOBAL_PREFS& prefs, const char* host_venue = "",
                bool* found = nullptr) {
    // The root tags are added here, so a test lists just the children. open_element has to consume
    // the opening tag first, because parse_xml starts reading inside the element.
    XML_INPUT in("<global_preferences>" + inner + "</global_preferences>");
    // Any nonzero value makes the callers' ASSERT_EQ(0, ...) stop the test. On this path *found is
    // left untouched.
    if (!in.open_element()) return 1;
    // Starting at true means a false seen by the caller was written by parse_xml and is not a
    // leftover.
    bool found_venue = true;
    int retval = prefs.parse_xml(in.reader, host_venue, found_venue);
    if (found) *found = found_venue;
    return retval;
}

// Turns a record into the writer's text so that two records can be compared in one check. A field
// the writer omits, such as max_cpus in a fresh record, shows up here only as a missing line.
std::string written(const GLOBAL_PREFS& prefs) {
    return printed([&](TEXT_STREAM& out) { prefs.write_xml(out); });
}

// A freshly constructed record has some flags on, run_on_batteries among them, while parsing
// starts from reset_flags. A boolean element that is absent therefore does not keep its
// constructed value, but the numeric defaults do stand.
TEST(GlobalPrefs, EmptyElementGivesDefaultsWithFlagsReset) {
    GLOBAL_PREFS prefs;
    ASSERT_EQ(0, parse_prefs("", prefs));
    GLOBAL_PREFS expected;
    expected.reset_flags();
    EXPECT_EQ(written(expected), written(prefs));
    EXPECT_FALSE(prefs.run_on_batteries);
    EXPECT_FALSE(prefs.run_if_user_active);
    EXPECT_FALSE(prefs.leave_apps_in_memory);
    EXPECT_FALSE(prefs.confirm_before_connecting);
    EXPECT_FALSE(prefs.hangup_if_dialed);
    EXPECT_FALSE(prefs.dont_verify_images);
    // This flag goes the other way: a fresh record writes it as 0, yet a parse without the element
    // leaves it true. Only an explicit 0 in the input, as in the booleans test below, turns it
    // off.
    EXPECT_TRUE(prefs.network_wifi_only);
    EXPECT_DOUBLE_EQ(90, prefs.battery_charge_min_pct);
    EXPECT_DOUBLE_EQ(0.5, prefs.ram_max_used_busy_fraction);
    EXPECT_DOUBLE_EQ(0.9, prefs.ram_max_used_idle_fraction);
    EXPECT_DOUBLE_EQ(0.75, prefs.vm_max_used_fraction);
    EXPECT_DOUBLE_EQ(100, prefs.cpu_usage_limit);
    EXPECT_DOUBLE_EQ(0.1, prefs.disk_min_free_gb);
}

// set_defaults and reset differ in reach. The first restores preference values such as
// cpu_usage_limit but keeps where the record came from; the second clears that as well. The venue
// rule depends on this split, since source_project and mod_time must survive when a venue replaces
// the general preferences.
TEST(GlobalPrefs, DefaultsLeaveSourcesAlone) {
    GLOBAL_PREFS prefs;
    EXPECT_TRUE(prefs.run_on_batteries);
    EXPECT_TRUE(prefs.confirm_before_connecting);
    // Each value set here differs from what reset gives, so a field that was wrongly cleared or
    // wrongly kept is noticed.
    strcpy(prefs.source_project, "p");
    prefs.mod_time = 5;
    prefs.host_specific = true;
    prefs.cpu_usage_limit = 10;
    prefs.set_defaults();
    EXPECT_STREQ("p", prefs.source_project);
    EXPECT_DOUBLE_EQ(5, prefs.mod_time);
    EXPECT_TRUE(prefs.host_specific);
    EXPECT_DOUBLE_EQ(100, prefs.cpu_usage_limit);
    prefs.reset();
    EXPECT_STREQ("", prefs.source_project);
    EXPECT_DOUBLE_EQ(0, prefs.mod_time);
    EXPECT_FALSE(prefs.host_specific);
}

// One row of the table: an element, its text, and how to fetch the resulting member. The accessor
// is needed because the member's name and scale can differ from the element's, as with
// ram_max_used_busy_pct, which lands in a fraction.
struct CLAMP_CASE {
    const char* element;
    const char* value;
    std::function<double(const GLOBAL_PREFS&)> field;
    double expected;
};

TEST(GlobalPrefs, ClampsAndScaling) {
    auto ncpus = [](const GLOBAL_PREFS& p) { return p.max_ncpus_pct; };
    auto limit = [](const GLOBAL_PREFS& p) { return p.cpu_usage_limit; };
    auto busy = [](const GLOBAL_PREFS& p) { return p.ram_max_used_busy_fraction; };
    auto idle = [](const GLOBAL_PREFS& p) { return p.ram_max_used_idle_fraction; };
    auto vm = [](const GLOBAL_PREFS& p) { return p.vm_max_used_fraction; };
    auto period = [](const GLOBAL_PREFS& p) { return p.cpu_scheduling_period_minutes; };
    auto xfer = [](const GLOBAL_PREFS& p) { return p.daily_xfer_limit_mb; };
    // Whole-number members are widened to double so that one comparison serves every row; values
    // this small convert exactly.
    auto days = [](const GLOBAL_PREFS& p) { return (double)p.daily_xfer_period_days; };
    auto cpus = [](const GLOBAL_PREFS& p) { return (double)p.max_cpus; };
    // Three kinds of rule are mixed here. max_ncpus_pct goes to the nearest bound, 150 to 100 and
    // -5 to 0. cpu_usage_limit goes to 100 from either side, so 0 gives 100, not 0. Percent
    // elements are divided by 100, 40 giving 0.4, but a zero RAM share becomes 1.0 while a zero vm
    // share stays 0. A scheduling period of 0 or 0.00009 becomes 60, while 0.5 is kept. Most
    // negative amounts become 0, but disk_max_used_pct keeps its -5.
    const CLAMP_CASE cases[] = {
        {"max_ncpus_pct", "150", ncpus, 100},
        {"max_ncpus_pct", "-5", ncpus, 0},
        {"max_ncpus_pct", "37.5", ncpus, 37.5},
        {"cpu_usage_limit", "0", limit, 100},
        {"cpu_usage_limit", "100.5", limit, 100},
        {"cpu_usage_limit", "100", limit, 100},
        {"cpu_usage_limit", "0.5", limit, 0.5},
        {"ram_max_used_busy_pct", "0", busy, 1.0},
        {"ram_max_used_busy_pct", "40", busy, 0.4},
        {"ram_max_used_idle_pct", "0", idle, 1.0},
        {"vm_max_used_pct", "80", vm, 0.8},
        {"vm_max_used_pct", "0", vm, 0},
        {"cpu_scheduling_period_minutes", "0", period, 60},
        {"cpu_scheduling_period_minutes", "0.00009", period, 60},
        {"cpu_scheduling_period_minutes", "0.5", period, 0.5},
        {"work_buf_min_days", "-1", [](const GLOBAL_PREFS& p) { return p.work_buf_min_days; }, 0},
        {"work_buf_additional_days", "-1",
         [](const GLOBAL_PREFS& p) { return p.work_buf_additional_days; }, 0},
        {"disk_interval", "-3", [](const GLOBAL_PREFS& p) { return p.disk_interval; }, 0},
        {"max_bytes_sec_up", "-3", [](const GLOBAL_PREFS& p) { return p.max_bytes_sec_up; }, 0},
        {"max_bytes_sec_down", "-3", [](const GLOBAL_PREFS& p) { return p.max_bytes_sec_down; }, 0},
        {"max_cpus", "-2", cpus, 0},
        {"max_cpus", "4", cpus, 4},
        {"daily_xfer_limit_mb", "-1", xfer, 0},
        {"daily_xfer_limit_mb", "250", xfer, 250},
        {"daily_xfer_period_days", "-1", days, 0},
        {"daily_xfer_period_days", "7", days, 7},
        {"disk_max_used_pct", "-5", [](const GLOBAL_PREFS& p) { return p.disk_max_used_pct; }, -5},
    };
    for (const CLAMP_CASE& tc : cases) {
        // All rows share the same assertion lines, so the trace is what identifies the failing
        // one, for example "max_cpus=-2".
        SCOPED_TRACE(std::string(tc.element) + "=" + tc.value);
        // A new record for each row keeps one row's result from showing up in the next.
        GLOBAL_PREFS prefs;
        // A failed ASSERT leaves the whole test, so the rows after it are not run; the EXPECT
        // below lets them go on.
        ASSERT_EQ(0, parse_prefs(std::string("<") + tc.element + ">" + tc.value + "</" +
                                     tc.element + ">",
                                 prefs));
        EXPECT_DOUBLE_EQ(tc.expected, tc.field(prefs));
    }
}

// The element carries a percentage and the member a fraction, so the writer has to multiply back:
// 80 is held as 0.8 and written as 80.000000. The zero RAM share is held as 1.0 and comes out as
// 100, which reads back as 1.0 again.
TEST(GlobalPrefs, PercentFractionsAreWrittenAsPercent) {
    GLOBAL_PREFS prefs;
    ASSERT_EQ(0, parse_prefs("<vm_max_used_pct>80</vm_max_used_pct>"
                             "<ram_max_used_busy_pct>0</ram_max_used_busy_pct>",
                             prefs));
    std::string out = written(prefs);
    // The indentation and the newline are part of the searched text, so the layout and the six
    // decimals are checked too.
    EXPECT_NE(std::string::npos, out.find("   <vm_max_used_pct>80.000000</vm_max_used_pct>\n"));
    EXPECT_NE(std::string::npos,
              out.find("   <ram_max_used_busy_pct>100.000000</ram_max_used_busy_pct>\n"));
}

TEST(GlobalPrefs, FutureModTimeBecomesNow) {
    GLOBAL_PREFS prefs;
    // The reader's own clock: time() is coarse and may lag it by a tick.
    double before = wall_clock_seconds();
    // This time lies far ahead of the clock, so the reader replaces it. The exact replacement is
    // unknown to the test, which brackets it between two clock readings instead.
    ASSERT_EQ(0, parse_prefs("<mod_time>99999999999</mod_time>", prefs));
    double after = wall_clock_seconds();
    EXPECT_GE(prefs.mod_time, before);
    EXPECT_LE(prefs.mod_time, after);

    // A time already past is kept as given, with its fraction. The record is reused, so this also
    // shows that a second parse overwrites the replaced time.
    ASSERT_EQ(0, parse_prefs("<mod_time>1711000000.5</mod_time>", prefs));
    EXPECT_DOUBLE_EQ(1711000000.5, prefs.mod_time);
}

TEST(GlobalPrefs, BooleansAndTextsAndUnknownElements) {
    GLOBAL_PREFS prefs;
    // A boolean can be an empty element, which means true, or hold a number. The bad and unknown
    // items stand among good ones to show that none of them stops the parse.
    ASSERT_EQ(0, parse_prefs("<run_on_batteries/><run_if_user_active>1</run_if_user_active>"
                             "<network_wifi_only>0</network_wifi_only><host_specific/>"
                             "<source_project>http://p/</source_project>"
                             "<source_scheduler>http://s/</source_scheduler>"
                             "<future><idle_time_to_run>99</idle_time_to_run></future>"
                             "<dont_verify_images>0x0</dont_verify_images>"
                             "<suspend_cpu_usage>x</suspend_cpu_usage>"
                             "<start_hour>8.5</start_hour><net_end_hour>23</net_end_hour>",
                             prefs));
    EXPECT_TRUE(prefs.run_on_batteries);
    EXPECT_TRUE(prefs.run_if_user_active);
    EXPECT_FALSE(prefs.network_wifi_only);
    EXPECT_TRUE(prefs.host_specific);
    EXPECT_STREQ("http://p/", prefs.source_project);
    EXPECT_STREQ("http://s/", prefs.source_scheduler);
    // Unknown elements are skipped with their contents.
    EXPECT_DOUBLE_EQ(3, prefs.idle_time_to_run);
    // The flag is already false before the elements are read, so this shows that 0x0 is not taken
    // for true merely because text is present.
    EXPECT_FALSE(prefs.dont_verify_images);
    // Text that is not a number neither fails the parse nor turns the field into 0.
    EXPECT_DOUBLE_EQ(25, prefs.suspend_cpu_usage);
    // Hours given outside a day_prefs block go to every_day; the net_ prefix selects network_hours
    // instead of compute_hours.
    EXPECT_DOUBLE_EQ(8.5, prefs.compute_hours.every_day.start_hour);
    EXPECT_DOUBLE_EQ(23, prefs.network_hours.every_day.end_hour);
}

// A venue with the host's name discards the general preferences read so far, starts again from the
// defaults, and ends the reading. A venue with another name is passed over and reading goes on.
TEST(GlobalPrefs, VenueRule) {
    // These values differ from what a restart gives: 50 against 100 for the limit, and a set flag
    // against a cleared one. Each row can thus tell whether they survived.
    const std::string before = "<source_project>src</source_project><mod_time>100</mod_time>"
                               "<cpu_usage_limit>50</cpu_usage_limit>"
                               "<run_on_batteries>1</run_on_batteries>";
    // In the second row the limit of 50 falls back to 100, the venue sets 9, and the 20 after the
    // venue is never read. In the third, the work venue's 1 is not applied, so idle_time_to_run is
    // at its default of 3.
    struct {
        const char* label;
        const char* host_venue;
        std::string inner;
        bool found;
        double cpu_usage_limit;
        double idle_time_to_run;
    } cases[] = {
        {"other venue ignored", "home",
         before + "<venue name=\"work\"><cpu_usage_limit>10</cpu_usage_limit></venue>"
                  "<idle_time_to_run>7</idle_time_to_run>",
         false, 50, 7},
        {"host venue replaces and ends", "home",
         before + "<venue name=\"home\"><idle_time_to_run>9</idle_time_to_run></venue>"
                  "<cpu_usage_limit>20</cpu_usage_limit>",
         true, 100, 9},
        {"other then host venue", "home",
         before + "<venue name=\"work\"><idle_time_to_run>1</idle_time_to_run></venue>"
                  "<venue name=\"home\"><cpu_usage_limit>30</cpu_usage_limit></venue>",
         true, 30, 3},
        {"no name is the empty host venue", "",
         before + "<venue><idle_time_to_run>4</idle_time_to_run></venue>"
                  "<idle_time_to_run>8</idle_time_to_run>",
         true, 100, 4},
        {"named venue is not the empty host venue", "",
         before + "<venue name=\"home\"><idle_time_to_run>4</idle_time_to_run></venue>", false,
         50, 3},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        GLOBAL_PREFS prefs;
        // Starts at the wrong answer, so the check below can pass only if parse_prefs stored a
        // result.
        bool found = !tc.found;
        ASSERT_EQ(0, parse_prefs(tc.inner, prefs, tc.host_venue, &found));
        EXPECT_EQ(tc.found, found);
        EXPECT_DOUBLE_EQ(tc.cpu_usage_limit, prefs.cpu_usage_limit);
        EXPECT_DOUBLE_EQ(tc.idle_time_to_run, prefs.idle_time_to_run);
        // Fields outside the defaults keep what was read before the venue.
        EXPECT_STREQ("src", prefs.source_project);
        EXPECT_DOUBLE_EQ(100, prefs.mod_time);
        // Inside the host's venue the flags start from reset_flags again.
        EXPECT_EQ(!tc.found, prefs.run_on_batteries);
    }
}

TEST(GlobalPrefs, DayRules) {
    GLOBAL_PREFS prefs;
    // The warning goes to stderr, so capturing has to begin before the parse.
    testing::internal::CaptureStderr();
    // Day 7 is outside 0 to 6 and the second block names no day, so both are dropped without
    // failing the parse. Day 2 gives only one hour. Day 5 has an unknown element before its hours,
    // which must still be read.
    ASSERT_EQ(0, parse_prefs("<day_prefs><day_of_week>7</day_of_week><start_hour>1</start_hour>"
                             "</day_prefs>"
                             "<day_prefs><start_hour>2</start_hour></day_prefs>"
                             "<day_prefs><day_of_week>2</day_of_week><start_hour>8.25</start_hour>"
                             "</day_prefs>"
                             "<day_prefs><day_of_week>5</day_of_week><color>red</color>"
                             "<net_start_hour>1</net_start_hour><net_end_hour>5.5</net_end_hour>"
                             "<start_hour>9</start_hour><end_hour>17</end_hour></day_prefs>"
                             "<idle_time_to_run>6</idle_time_to_run>",
                             prefs));
    std::string err = testing::internal::GetCapturedStderr();
    // Comparing the whole text shows that the two dropped blocks print nothing and that the
    // unknown element is reported once.
    EXPECT_EQ("Unrecognized XML tag '<color>' in GLOBAL_PREFS::parse_day; skipping\n", err);
    for (int day = 0; day < 7; ++day) {
        // The remaining days include 0, where a block without a day would land if a missing day
        // were taken as zero.
        if (day == 2 || day == 5) continue;
        EXPECT_FALSE(prefs.compute_hours.days[day].present) << day;
        EXPECT_FALSE(prefs.network_hours.days[day].present) << day;
    }
    // One hour is enough to mark the day as present; the end hour that was not given counts as 0.
    EXPECT_TRUE(prefs.compute_hours.days[2].present);
    EXPECT_DOUBLE_EQ(8.25, prefs.compute_hours.days[2].start_hour);
    EXPECT_DOUBLE_EQ(0, prefs.compute_hours.days[2].end_hour);
    // Compute and network hours are marked separately, so a day can have a rule for one and none
    // for the other.
    EXPECT_FALSE(prefs.network_hours.days[2].present);
    EXPECT_TRUE(prefs.network_hours.days[5].present);
    EXPECT_DOUBLE_EQ(5.5, prefs.network_hours.days[5].end_hour);
    EXPECT_DOUBLE_EQ(17, prefs.compute_hours.days[5].end_hour);
    EXPECT_DOUBLE_EQ(6, prefs.idle_time_to_run);

    std::string out = written(prefs);
    // Both kinds of hours for a day share one block, in day order, after the other elements. Day 2
    // has no network lines because that part is absent, and its missing end hour is written out as
    // 0.00.
    EXPECT_NE(std::string::npos,
              out.find("   <day_prefs>\n      <day_of_week>2</day_of_week>\n"
                       "      <start_hour>8.25</start_hour>\n      <end_hour>0.00</end_hour>\n"
                       "   </day_prefs>\n"
                       "   <day_prefs>\n      <day_of_week>5</day_of_week>\n"
                       "      <start_hour>9.00</start_hour>\n      <end_hour>17.00</end_hour>\n"
                       "      <net_start_hour>1.00</net_start_hour>\n"
                       "      <net_end_hour>5.50</net_end_hour>\n"
                       "   </day_prefs>\n</global_preferences>\n"));
}

TEST(GlobalPrefs, EarlyEndFails) {
    // The input stops once between elements and once inside a day block; the error from the inner
    // level must come out of parse_xml unchanged.
    for (const char* text : {"<global_preferences><cpu_usage_limit>50</cpu_usage_limit>",
                             "<global_preferences><day_prefs><day_of_week>1</day_of_week>"}) {
        SCOPED_TRACE(text);
        // Built directly because parse_prefs would add the closing tag that has to be missing.
        XML_INPUT in(text);
        ASSERT_TRUE(in.open_element());
        GLOBAL_PREFS prefs;
        bool found;
        EXPECT_EQ(ERR_XML_SYNTAX, prefs.parse_xml(in.reader, "", found));
    }
}

TEST(GlobalPrefs, WriterForm) {
    GLOBAL_PREFS prefs;
    std::string out = written(prefs);
    // A find result of 0 means the output begins with this text, so nothing may be written ahead
    // of it.
    EXPECT_EQ(0u, out.find("<global_preferences>\n"
                           "   <source_project></source_project>\n"
                           "   <mod_time>0.000000</mod_time>\n"
                           "   <battery_charge_min_pct>90.000000</battery_charge_min_pct>\n"));
    EXPECT_NE(std::string::npos,
              out.find("   <daily_xfer_period_days>0</daily_xfer_period_days>\n"
                       "   <override_file_present>0</override_file_present>\n"
                       "   <network_wifi_only>0</network_wifi_only>\n"
                       "</global_preferences>\n"));
    // These names must not occur at all in a fresh record's output. The search cannot be misled by
    // max_ncpus_pct, which does not contain "max_cpus".
    EXPECT_EQ(std::string::npos, out.find("max_cpus"));
    EXPECT_EQ(std::string::npos, out.find("day_prefs"));
    EXPECT_EQ(std::string::npos, out.find("source_scheduler"));
    EXPECT_EQ(std::string::npos, out.find("host_specific"));

    // A nonzero count brings the line back, placed last before the closing tag when there are no
    // day rules.
    prefs.max_cpus = 3;
    EXPECT_NE(std::string::npos, written(prefs).find("   <network_wifi_only>0</network_wifi_only>\n"
                                                     "   <max_cpus>3</max_cpus>\n"
                                                     "</global_preferences>\n"));
}

// Compares text with text, so it covers just what the writer emits. It also needs
// network_wifi_only to be written as 0, since the reader would turn it on if the line were
// missing.
TEST(GlobalPrefs, WriteReadWriteIsStable) {
    GLOBAL_PREFS prefs;
    strcpy(prefs.source_project, "https://p.example.org/");
    // This has to be a past time, or the reader would replace it with the current one.
    prefs.mod_time = 1711000000.25;
    prefs.battery_charge_min_pct = 80;
    prefs.run_gpu_if_user_active = true;
    prefs.compute_hours.every_day.start_hour = 8.5;
    prefs.network_hours.every_day.end_hour = 6;
    // The three values are present, start and end. Days 0 and 6 are the two ends of the week, and
    // each has only one kind of hours, so the absent half must stay absent. Quarter hours fit the
    // writer's two decimals.
    prefs.compute_hours.days[0] = {true, 1, 2};
    prefs.network_hours.days[6] = {true, 3.25, 4.75};
    prefs.leave_apps_in_memory = true;
    prefs.work_buf_min_days = 0.3;
    prefs.max_ncpus_pct = 62.5;
    prefs.vm_max_used_fraction = 0.6;
    prefs.ram_max_used_busy_fraction = 0.33;
    prefs.cpu_usage_limit = 70;
    prefs.daily_xfer_period_days = 3;
    prefs.max_cpus = 5;
    std::string first = written(prefs);
    GLOBAL_PREFS again;
    XML_INPUT in(first);
    ASSERT_TRUE(in.open_element());
    bool found;
    ASSERT_EQ(0, again.parse_xml(in.reader, "", found));
    EXPECT_EQ(first, written(again));
}

}  // namespace
