// What is read survives a write and a read: init_data.xml inputs found by
// fuzzing (fixtures/findings/), each read, written, read again and written
// again; and the known limits of the format, pinned to what they give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "common/error_codes.h"
#include "records/app_init_data.h"
#include "tests/records/records_test_util.h"
#include "tests/test_support.h"

using records_test::emitted_init_data;
using records_test::parse_init_data_text;
using records_test::XML_INPUT;

namespace {

std::string finding(const char* name) {
    return test_support::read_file(std::string(NOXTA_SOURCE_DIR) + "/tests/records/fixtures/findings/" +
                                   name);
}


// One input read (whatever the result: some findings are cut short), then
// written and read back.
struct ROUND {
    APP_INIT_DATA first;   // as read from the input
    std::string written;   // first, written
    int reread_result;     // reading written
    APP_INIT_DATA again;   // written, read back
    std::string rewritten; // again, written
};

void round_trip(const std::string& input, ROUND& r) {
    testing::internal::CaptureStderr();
    parse_init_data_text(input, r.first);
    r.written = emitted_init_data(r.first);
    r.reread_result = parse_init_data_text(r.written, r.again);
    r.rewritten = emitted_init_data(r.again);
    testing::internal::GetCapturedStderr();
}

// Texts that the writers once printed raw or cut after escaping: now each
// comes back as it was read, and the second write is the first.
TEST(RoundTrip, TextsComeBackAsTheyWereRead) {
    const struct {
        const char* fixture;
        std::function<std::string(const APP_INIT_DATA&)> field;
    } cases[] = {
        {"min_unescaped_text_symstore.xml", [](const APP_INIT_DATA& a) { return std::string(a.symstore); }},
        {"rt_unescaped_text_app_name.xml", [](const APP_INIT_DATA& a) { return std::string(a.app_name); }},
        {"rt_unescaped_text_app_name.xml", [](const APP_INIT_DATA& a) { return std::string(a.wu_name); }},
        {"min_host_vendor.xml", [](const APP_INIT_DATA& a) { return std::string(a.host_info.p_vendor); }},
        {"rt_host_vendor_escaped_too_long.xml",
         [](const APP_INIT_DATA& a) { return std::string(a.host_info.p_vendor); }},
        {"rt_host_model_cut_at_blank.xml",
         [](const APP_INIT_DATA& a) { return std::string(a.host_info.p_model); }},
        {"rt_proxy_escaped_too_long.xml",
         [](const APP_INIT_DATA& a) { return std::string(a.proxy_info.http_user_passwd); }},
    };
    for (const auto& c : cases) {
        ROUND r;
        round_trip(finding(c.fixture), r);
        EXPECT_EQ(0, r.reread_result) << c.fixture;
        EXPECT_FALSE(c.field(r.first).empty()) << c.fixture;
        EXPECT_EQ(c.field(r.first), c.field(r.again)) << c.fixture;
        EXPECT_EQ(r.written, r.rewritten) << c.fixture;
    }
    ROUND r;
    round_trip(finding("rt_unescaped_text_app_name.xml"), r);
    EXPECT_STREQ("<x>", r.again.app_name);
    EXPECT_NE(std::string::npos, r.written.find("<app_name>&lt;x></app_name>\n"));
}

// Fills a field with its full length of bytes cycling through '<', '&', a
// high byte and a tab, so that the escaped form is five to six times as
// long; it begins and ends with a letter (the reader trims white space).
template <size_t N>
void fill(char (&field)[N]) {
    const char bytes[] = "<&\xe9\t";
    for (size_t i = 0; i + 1 < N; i++) field[i] = bytes[i % 4];
    field[0] = 'a';
    field[N - 2] = 'z';
    field[N - 1] = 0;
}

// Every text field of every record, at its full length and made of the
// bytes whose escaped forms are longest, survives a write and a read.
TEST(RoundTrip, FullLengthTextsOfEveryRecordSurvive) {
    APP_INIT_DATA aid;
    fill(aid.app_name);
    fill(aid.symstore);
    fill(aid.project_dir);
    fill(aid.wu_name);
    fill(aid.authenticator);
    fill(aid.gpu_type);
    fill(aid.host_info.domain_name);
    fill(aid.host_info.host_cpid);
    fill(aid.host_info.p_vendor);
    fill(aid.host_info.p_model);
    fill(aid.host_info.os_version);
    fill(aid.host_info.virtualbox_version);
    fill(aid.proxy_info.http_server_name);
    fill(aid.proxy_info.http_user_passwd);
    fill(aid.proxy_info.socks5_user_name);
    fill(aid.proxy_info.no_proxy);
    fill(aid.global_prefs.source_project);
    // p_features is read in lower case: its filler ends in lower case.
    fill(aid.host_info.p_features);
    std::string written = emitted_init_data(aid);
    APP_INIT_DATA again;
    ASSERT_EQ(0, parse_init_data_text(written, again));
    EXPECT_STREQ(aid.app_name, again.app_name);
    EXPECT_STREQ(aid.symstore, again.symstore);
    EXPECT_STREQ(aid.project_dir, again.project_dir);
    EXPECT_STREQ(aid.wu_name, again.wu_name);
    EXPECT_STREQ(aid.authenticator, again.authenticator);
    EXPECT_STREQ(aid.gpu_type, again.gpu_type);
    EXPECT_STREQ(aid.host_info.domain_name, again.host_info.domain_name);
    EXPECT_STREQ(aid.host_info.host_cpid, again.host_info.host_cpid);
    EXPECT_STREQ(aid.host_info.p_vendor, again.host_info.p_vendor);
    EXPECT_STREQ(aid.host_info.p_model, again.host_info.p_model);
    EXPECT_STREQ(aid.host_info.p_features, again.host_info.p_features);
    EXPECT_STREQ(aid.host_info.os_version, again.host_info.os_version);
    EXPECT_STREQ(aid.host_info.virtualbox_version, again.host_info.virtualbox_version);
    EXPECT_STREQ(aid.proxy_info.http_server_name, again.proxy_info.http_server_name);
    EXPECT_STREQ(aid.proxy_info.http_user_passwd, again.proxy_info.http_user_passwd);
    EXPECT_STREQ(aid.proxy_info.socks5_user_name, again.proxy_info.socks5_user_name);
    EXPECT_STREQ(aid.proxy_info.no_proxy, again.proxy_info.no_proxy);
    EXPECT_STREQ(aid.global_prefs.source_project, again.global_prefs.source_project);
    EXPECT_EQ(written, emitted_init_data(again));
}

// Numbers too large for a 256-byte number buffer once "%f" has printed
// them read back as they were written.
TEST(RoundTrip, HugeNumbersSurvive) {
    APP_INIT_DATA aid;
    aid.rsc_fpops_est = 1.7e308;
    aid.host_info.p_fpops = 1e300;
    aid.global_prefs.disk_max_used_gb = -1e250;
    APP_INIT_DATA again;
    ASSERT_EQ(0, parse_init_data_text(emitted_init_data(aid), again));
    EXPECT_EQ(aid.rsc_fpops_est, again.rsc_fpops_est);
    EXPECT_EQ(aid.host_info.p_fpops, again.host_info.p_fpops);
    EXPECT_EQ(aid.global_prefs.disk_max_used_gb, again.global_prefs.disk_max_used_gb);
}

// Unsigned 32-bit fields are written unsigned and read back over their
// whole range; a negative number keeps its 32-bit form, as before.
TEST(RoundTrip, UnsignedFieldsKeepTheirWholeRange) {
    APP_INIT_DATA aid;
    COPROCS& c = aid.host_info.coprocs;
    c.ati.coproc.count = 1;
    c.ati.engineClock = 4000000000u;
    c.ati.coproc.have_opencl = true;
    c.ati.coproc.opencl_prop.max_clock_frequency = 0xFFFFFFFFu;
    c.ati.coproc.opencl_prop.max_compute_units = 0x80000000u;
    APP_INIT_DATA again;
    ASSERT_EQ(0, parse_init_data_text(emitted_init_data(aid), again));
    EXPECT_EQ(4000000000u, again.host_info.coprocs.ati.engineClock);
    EXPECT_EQ(0xFFFFFFFFu, again.host_info.coprocs.ati.coproc.opencl_prop.max_clock_frequency);
    EXPECT_EQ(0x80000000u, again.host_info.coprocs.ati.coproc.opencl_prop.max_compute_units);

    const struct {
        const char* text;
        uint32_t stored;
    } cases[] = {{"-1", 0xFFFFFFFFu}, {"-2147483648", 0x80000000u}, {"-2147483649", 7}, {"4294967296", 7}};
    for (const auto& k : cases) {
        XML_INPUT in("<coproc_opencl><max_compute_units>" + std::string(k.text) +
                     "</max_compute_units><name>n</name></coproc_opencl>");
        ASSERT_TRUE(in.open_element());
        COPROC_OPENCL cl;
        cl.clear();
        cl.max_compute_units = 7;
        EXPECT_EQ(0, cl.parse(in.reader, "/coproc_opencl")) << k.text;
        EXPECT_EQ(k.stored, cl.max_compute_units) << k.text;
        EXPECT_STREQ("n", cl.name) << k.text;
    }
}

// Unknown elements nested 14,000 deep and never closed, in the init data
// and in the preferences: the reader fails cleanly at the end of the input.
// Closed, they are skipped and the fields after them are read.
TEST(RoundTrip, DeeplyNestedUnknownElements) {
    for (const char* fixture : {"hand_stack_overflow_nested_unknown_14000.xml",
                                "prefs_hand_stack_overflow_nested_unknown_14000.xml"}) {
        std::string deep = finding(fixture);
        ASSERT_GT(deep.size(), 42000u) << fixture;
        bool prefs_only = deep.compare(0, 20, "<global_preferences>") == 0;
        std::string root = prefs_only ? "</global_preferences>" : "</app_init_data>";
        std::string closed = deep;
        std::string ends;
        for (int i = 0; i < 14000; i++) ends += "</a>";
        closed.insert(closed.rfind(root), ends + "<max_cpus>3</max_cpus>\n");
        if (!prefs_only) {
            closed = "<app_init_data><global_preferences>" + closed.substr(strlen("<app_init_data>"));
            closed.insert(closed.rfind(root), "</global_preferences>\n");
        }
        for (bool is_closed : {false, true}) {
            const std::string& input = is_closed ? closed : deep;
            APP_INIT_DATA aid;
            int retval;
            testing::internal::CaptureStderr();
            if (prefs_only) {
                XML_INPUT in(input);
                ASSERT_TRUE(in.open_element());
                bool found_venue;
                retval = aid.global_prefs.parse_xml(in.reader, "", found_venue);
            } else {
                retval = parse_init_data_text(input, aid);
            }
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(is_closed ? 0 : ERR_XML_SYNTAX, retval) << fixture;
            EXPECT_EQ(is_closed ? 3 : 0, aid.global_prefs.max_cpus) << fixture;
        }
    }
}

// The known limits of the format, as the fuzzing inputs show them.
TEST(RoundTrip, KnownLimits) {
    const struct {
        const char* fixture;
        std::function<void(const ROUND&)> check;
    } cases[] = {
        // Control bytes other than tab, newline and return are dropped on
        // writing; the blank they leave at the start is trimmed on reading.
        {"rt_escape_drops_control_byte.xml",
         [](const ROUND& r) {
             EXPECT_STREQ("\x01 x", r.first.user_name);
             EXPECT_STREQ("x", r.again.user_name);
         }},
        {"min_escape_drops_control_p_model.xml",
         [](const ROUND& r) {
             EXPECT_STREQ("\x01 S", r.first.host_info.p_model);
             EXPECT_STREQ("S", r.again.host_info.p_model);
         }},
        {"min_proxy_passwd.xml",
         [](const ROUND& r) {
             std::string without_control = r.first.proxy_info.http_user_passwd;
             without_control.erase(without_control.find('\x05'), 1);
             EXPECT_EQ(without_control, r.again.proxy_info.http_user_passwd);
         }},
        // user_name and team_name are unescaped twice on reading and
        // escaped once on writing: each round takes one level of escapes.
        {"rt_double_unescape_user_name.xml",
         [](const ROUND& r) {
             EXPECT_STREQ("a &lt; b", r.first.user_name);
             EXPECT_STREQ("a < b", r.again.user_name);
         }},
        {"min_team_name.xml",
         [](const ROUND& r) {
             EXPECT_STREQ("&amp\x13;", r.first.team_name);
             EXPECT_STREQ("&", r.again.team_name);
         }},
        // "%f" writes values below 1e-6 as 0, which some fields read as
        // "not given": the limit keeps its default, the peak speed and the
        // memory are estimated again.
        {"hand_rt_cpu_usage_limit_small.xml",
         [](const ROUND& r) {
             EXPECT_DOUBLE_EQ(1e-7, r.first.global_prefs.cpu_usage_limit);
             EXPECT_DOUBLE_EQ(100, r.again.global_prefs.cpu_usage_limit);
         }},
        {"hand_rt_cuda_peak_flops_small.xml",
         [](const ROUND& r) {
             EXPECT_DOUBLE_EQ(1e-7, r.first.host_info.coprocs.cuda.coproc.peak_flops);
             EXPECT_DOUBLE_EQ(5e10, r.again.host_info.coprocs.cuda.coproc.peak_flops);
         }},
        {"hand_rt_ati_available_ram_small.xml",
         [](const ROUND& r) {
             EXPECT_DOUBLE_EQ(1e-7, r.first.host_info.coprocs.ati.coproc.available_ram);
             EXPECT_DOUBLE_EQ(5.0 * 1048576, r.again.host_info.coprocs.ati.coproc.available_ram);
         }},
        // Percentages are stored as fractions (x 0.01) and written as
        // percentages (x 100): the last digit may drift.
        {"hand_rt_vm_max_used_pct_drift.xml",
         [](const ROUND& r) {
             double before = r.first.global_prefs.vm_max_used_fraction;
             double after = r.again.global_prefs.vm_max_used_fraction;
             EXPECT_NEAR(before, after, std::fabs(before) * 1e-15);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ROUND r;
        round_trip(finding(c.fixture), r);
        EXPECT_EQ(0, r.reread_result);
        c.check(r);
    }
}

}  // namespace
