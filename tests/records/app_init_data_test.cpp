// init_data.xml: reading the client's file, writing it back, round trips,
// the project preferences element, limits and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "common/error_codes.h"
#include "records/app_init_data.h"
#include "tests/records/records_test_util.h"
#include "tests/test_support.h"

using records_test::emitted_init_data;
using records_test::parse_init_data_text;

namespace {

// The path is built on the source directory given at build time, so the fixture is found whatever
// directory the tests run in.
const std::string FIXTURE = std::string(NOXTA_SOURCE_DIR) + "/tests/records/fixtures/init_data.xml";


std::string root(const std::string& inner) {
    return "<app_init_data>\n" + inner + "</app_init_data>\n";
}

// Every line of text that does not contain any of the given words.
std::string without_lines(const std::string& text, std::initializer_list<const char*> words) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        bool drop = false;
        // A word is matched anywhere in the line, so a common beginning takes out several
        // elements: autodetect_ drops the protocol, the server name and the port together.
        for (const char* w : words) drop = drop || line.find(w) != std::string::npos;
        if (!drop) out += line + "\n";
    }
    return out;
}

TEST(AppInitData, ReadsTheClientsFile) {
    APP_INIT_DATA aid;
    ASSERT_EQ(0, read_init_data_file(FIXTURE.c_str(), aid));
    EXPECT_EQ(7, aid.major_version);
    EXPECT_EQ(812, aid.app_version);
    EXPECT_EQ(902113, aid.hostid);
    EXPECT_STREQ("lattice_fold", aid.app_name);
    EXPECT_STREQ("https://manager.example.net/", aid.acct_mgr_url);
    // Escaped twice in the file: one plain ampersand.
    EXPECT_STREQ("Folding & Friends", aid.team_name);
    // The hex escapes are the two UTF-8 bytes of a u with umlaut. An escape takes in as many hex
    // digits as follow, so it ends where it should because the next letters are r and l; a letter
    // from a to f would need a split literal.
    EXPECT_STREQ("J\xC3\xBCrgen M\xC3\xBCller", aid.user_name);
    EXPECT_STREQ("/var/lib/client/projects/lattice.example.org", aid.project_dir);
    EXPECT_STREQ("lf_4410_1712345678_0_1", aid.result_name);
    EXPECT_STREQ("noxta_3", aid.comm_obj_name);
    EXPECT_EQ(32u, strlen(aid.authenticator));
    EXPECT_EQ(3, aid.slot);
    EXPECT_EQ(4312, aid.client_pid);
    EXPECT_DOUBLE_EQ(1234.5, aid.wu_cpu_time);
    EXPECT_DOUBLE_EQ(1500.25, aid.starting_elapsed_time);
    EXPECT_DOUBLE_EQ(120, aid.checkpoint_period);
    EXPECT_DOUBLE_EQ(0.25, aid.resource_share_fraction);
    EXPECT_DOUBLE_EQ(1e12, aid.rsc_fpops_est);
    // A record without this element also reads as 1, as RootOnlyGivesTheClearedRecord shows, so
    // this check alone does not prove that the element was read. EveryFieldSurvivesARoundTrip does
    // that with 0.6.
    EXPECT_DOUBLE_EQ(1.0, aid.fraction_done_end);
    EXPECT_STREQ("NVIDIA", aid.gpu_type);
    EXPECT_EQ(0, aid.gpu_device_num);
    EXPECT_DOUBLE_EQ(0.2, aid.ncpus);

    ASSERT_NE(nullptr, aid.project_preferences);
    EXPECT_EQ(0u, std::string(aid.project_preferences).find("<project_preferences>\n"));
    EXPECT_NE(std::string::npos,
              std::string(aid.project_preferences).find("<color_scheme>Tahiti Sunset</color_scheme>"));
    // The end tag has 22 characters and its line break makes 23. The size is tested first because
    // the subtraction is unsigned: for a shorter text it would wrap, and compare throws when its
    // start lies beyond the end.
    EXPECT_TRUE(std::string(aid.project_preferences).size() >= 23 &&
                std::string(aid.project_preferences)
                        .compare(strlen(aid.project_preferences) - 23, 23,
                                 "</project_preferences>\n") == 0);

    const HOST_INFO& host = aid.host_info;
    EXPECT_EQ(3600, host.timezone);
    EXPECT_EQ(8, host.p_ncpus);
    EXPECT_STREQ("fpu vme de pse tsc msr pae mce cx8 apic sep sse sse2 avx avx2", host.p_features);
    EXPECT_STREQ("7.0.14", host.virtualbox_version);
    EXPECT_EQ(4, host.coprocs.entry_count);
    EXPECT_STREQ("NVIDIA", host.coprocs.entries[1].type);
    EXPECT_STREQ("ATI", host.coprocs.entries[2].type);
    EXPECT_STREQ("intel_gpu", host.coprocs.entries[3].type);
    EXPECT_DOUBLE_EQ(8872960000000.0, host.coprocs.cuda.coproc.peak_flops);
    EXPECT_EQ(2, host.coprocs.cuda.coproc.pci_infos[1].bus_id);
    EXPECT_EQ(53512, host.coprocs.cuda.coproc.opencl_prop.opencl_driver_revision);
    EXPECT_DOUBLE_EQ(3072.0 * 1048576, host.coprocs.ati.coproc.available_ram);
    // The same value as the estimate for a numberOfSIMD of 32, a wavefrontSize of 64 and an
    // engineClock of 925: 32 * 64 * 925 * 5 is 9472000, times 1e6. That product stays below 2^32,
    // so nothing wraps.
    EXPECT_DOUBLE_EQ(32.0 * 64 * 925 * 5 * 1e6, host.coprocs.ati.coproc.peak_flops);
    EXPECT_EQ(10041848, host.coprocs.ati.cal_version_number);
    EXPECT_TRUE(host.coprocs.ati.atirt_detected);
    EXPECT_DOUBLE_EQ(24.0 * 1200 * 8 * 1e6, host.coprocs.intel_gpu.coproc.peak_flops);
    EXPECT_DOUBLE_EQ(13679976448.0, host.coprocs.intel_gpu.coproc.available_ram);
    EXPECT_EQ(1, host.opencl_cpu_prop_count);
    EXPECT_EQ(125, host.opencl_cpu_props[0].opencl_prop.opencl_driver_revision);
    // A version is kept as major * 100 + minor, so 300 stands for 3.0. The revision above is a
    // number times 100, so 125 stands for 1.25.
    EXPECT_EQ(300, host.opencl_cpu_props[0].opencl_prop.opencl_device_version_number);

    EXPECT_TRUE(aid.proxy_info.present);
    EXPECT_TRUE(aid.proxy_info.use_http_proxy);
    EXPECT_EQ(3128, aid.proxy_info.http_server_port);
    EXPECT_STREQ("p&ss<word", aid.proxy_info.http_user_passwd);

    const GLOBAL_PREFS& prefs = aid.global_prefs;
    EXPECT_STREQ("https://lattice.example.org/", prefs.source_project);
    EXPECT_DOUBLE_EQ(1711000000, prefs.mod_time);
    EXPECT_DOUBLE_EQ(90, prefs.cpu_usage_limit);
    EXPECT_DOUBLE_EQ(0.8, prefs.vm_max_used_fraction);
    EXPECT_EQ(6, prefs.max_cpus);
    EXPECT_TRUE(prefs.leave_apps_in_memory);
    EXPECT_TRUE(prefs.compute_hours.days[3].present);
    EXPECT_DOUBLE_EQ(20, prefs.compute_hours.days[3].start_hour);
    EXPECT_DOUBLE_EQ(5.5, prefs.network_hours.days[3].end_hour);
}

// Reads and writes in turn until there are three written texts. If the second and third agree,
// reader and writer have settled; that the first agrees too says more, namely that nothing changed
// when the writer's own text was read for the first time.
TEST(AppInitData, RoundTripOfTheFixtureIsStable) {
    APP_INIT_DATA first;
    ASSERT_EQ(0, read_init_data_file(FIXTURE.c_str(), first));
    std::string w1 = emitted_init_data(first);
    APP_INIT_DATA second;
    ASSERT_EQ(0, parse_init_data_text(w1, second));
    std::string w2 = emitted_init_data(second);
    APP_INIT_DATA third;
    ASSERT_EQ(0, parse_init_data_text(w2, third));
    std::string w3 = emitted_init_data(third);
    EXPECT_EQ(w2, w3);
    // Everything the fixture holds is read back, so even the first write
    // is reproduced.
    EXPECT_EQ(w1, w2);
    EXPECT_STREQ(first.project_preferences, third.project_preferences);
    // The preferences keep one pair of tags.
    EXPECT_EQ(std::string::npos,
              std::string(third.project_preferences).find("<project_preferences>", 1));
}

// A record with every field set, nested records included.
void fill_everything(APP_INIT_DATA& aid) {
    // The record handed in must be fresh, because the preferences pointer is overwritten below
    // without freeing what it held. Neighbouring fields get different values, such as 11, 12 and
    // 13 for the three ids, so that two fields swapped in the reader or in the writer show up.
    aid.major_version = 8;
    aid.minor_version = 1;
    aid.release = 2;
    aid.app_version = 301;
    strcpy(aid.app_name, "sim");
    strcpy(aid.symstore, "http://sym/");
    strcpy(aid.acct_mgr_url, "http://am/");
    // The text belongs to the record as a malloc block, so a literal will not do. It has no
    // project_preferences tags, which makes the writer add them; with its final zero it takes 18
    // of the 32 bytes.
    aid.project_preferences = (char*)malloc(32);
    strcpy(aid.project_preferences, "<speed>3</speed>\n");
    aid.userid = 11;
    aid.teamid = 12;
    aid.hostid = 13;
    strcpy(aid.user_name, "Ann <&> \xC3\xA9");
    strcpy(aid.team_name, "T&T");
    strcpy(aid.project_dir, "C:/projects/sim");
    strcpy(aid.noxta_dir, "C:/data");
    strcpy(aid.wu_name, "wu1");
    strcpy(aid.result_name, "wu1_0");
    strcpy(aid.authenticator, "feedface");
    aid.slot = 4;
    aid.client_pid = 999;
    aid.user_total_credit = 1.5;
    aid.user_expavg_credit = 2.5;
    aid.host_total_credit = 3.5;
    aid.host_expavg_credit = 4.5;
    aid.resource_share_fraction = 0.125;
    aid.starting_elapsed_time = 60;
    aid.using_sandbox = true;
    aid.rsc_fpops_est = 1e13;
    aid.rsc_fpops_bound = 1e14;
    aid.rsc_memory_bound = 1e9;
    aid.rsc_disk_bound = 2e9;
    aid.computation_deadline = 1800000000;
    aid.fraction_done_start = 0.2;
    aid.fraction_done_end = 0.6;
    strcpy(aid.gpu_type, "ATI");
    aid.gpu_device_num = 1;
    aid.gpu_opencl_dev_index = 2;
    aid.gpu_usage = 0.5;
    aid.ncpus = 2;
    aid.vbox_window = true;
    aid.checkpoint_period = 300;
    strcpy(aid.comm_obj_name, "noxta_4");
    aid.wu_cpu_time = 77.25;

    HOST_INFO& host = aid.host_info;
    host.timezone = -3600;
    strcpy(host.domain_name, "pc");
    strcpy(host.ip_addr, "10.1.1.1");
    strcpy(host.host_cpid, "cpid");
    host.p_ncpus = 4;
    strcpy(host.p_vendor, "AuthenticAMD");
    strcpy(host.p_model, "Ryzen & Co");
    strcpy(host.p_features, "sse avx");
    host.p_fpops = 1e9;
    host.p_iops = 2e9;
    host.p_membw = 3e9;
    host.p_calculated = 1700000000;
    host.p_vm_extensions_disabled = true;
    host.m_nbytes = 8e9;
    host.m_cache = 1e6;
    host.m_swap = 2e9;
    host.d_total = 1e12;
    host.d_free = 5e11;
    strcpy(host.os_name, "Microsoft Windows 10");
    strcpy(host.os_version, "Professional x64 Edition");
    strcpy(host.product_name, "ThinkPad");
    strcpy(host.mac_address, "aa:bb:cc");
    strcpy(host.virtualbox_version, "6.1");
    // The writer leaves out a vendor whose count is 0, so the count has to be set for the other
    // ATI fields to be written. The peak speed is needed as well: with 0 the reader would put in
    // its own estimate of 5e10, and the second text would differ from the first.
    host.coprocs.ati.coproc.count = 1;
    strcpy(host.coprocs.ati.name, "Hawaii");
    host.coprocs.ati.coproc.peak_flops = 5e12;
    host.coprocs.ati.coproc.available_ram = 4e9;
    host.opencl_cpu_prop_count = 1;
    strcpy(host.opencl_cpu_props[0].platform_vendor, "AMD");

    PROXY_INFO& proxy = aid.proxy_info;
    proxy.use_socks_proxy = true;
    strcpy(proxy.socks_server_name, "socks");
    proxy.socks_server_port = 1080;
    strcpy(proxy.socks5_user_name, "su");
    strcpy(proxy.socks5_user_passwd, "s&cret");
    strcpy(proxy.no_proxy, "local");
    proxy.autodetect_protocol = 1;
    strcpy(proxy.autodetect_server_name, "wpad");
    proxy.autodetect_port = 81;

    GLOBAL_PREFS& prefs = aid.global_prefs;
    strcpy(prefs.source_project, "http://p/");
    prefs.mod_time = 1700000000;
    prefs.cpu_usage_limit = 75;
    prefs.max_cpus = 2;
    prefs.compute_hours.days[1] = {true, 9, 17};
}

// The first text cannot come back whole, since some fields are not read. So the test compares in
// two steps: w2 with the text written after one more reading, where nothing may change, and w2
// with w1 once the known losses are taken out.
TEST(AppInitData, EveryFieldSurvivesARoundTrip) {
    APP_INIT_DATA aid;
    fill_everything(aid);
    std::string w1 = emitted_init_data(aid);
    APP_INIT_DATA back;
    ASSERT_EQ(0, parse_init_data_text(w1, back));
    std::string w2 = emitted_init_data(back);
    APP_INIT_DATA again;
    ASSERT_EQ(0, parse_init_data_text(w2, again));
    EXPECT_EQ(w2, emitted_init_data(again));
    // Only the fields that are written but never read are lost on the way.
    EXPECT_EQ(without_lines(w1, {"product_name", "mac_address", "autodetect_"}), w2);
    EXPECT_STREQ("Ann <&> \xC3\xA9", back.user_name);
    EXPECT_STREQ("T&T", back.team_name);
    EXPECT_STREQ("feedface", back.authenticator);
    EXPECT_STREQ("s&cret", back.proxy_info.socks5_user_passwd);
    EXPECT_DOUBLE_EQ(0.6, back.fraction_done_end);
    EXPECT_TRUE(back.vbox_window);
    // Text set without tags is wrapped once; the reader keeps the rest of
    // the start tag's line.
    EXPECT_STREQ("<project_preferences>\n\n<speed>3</speed>\n</project_preferences>\n",
                 back.project_preferences);
}

// Fixes the order and form of the elements, which the round trips cannot do: they would agree just
// as well on another layout. Numbers are written even when they are 0, and doubles with six
// decimals.
TEST(AppInitData, WriterFormat) {
    APP_INIT_DATA aid;
    aid.slot = 2;
    std::string out = emitted_init_data(aid);
    EXPECT_EQ(0u, out.find("<app_init_data>\n<major_version>0</major_version>\n"
                           "<minor_version>0</minor_version>\n<release>0</release>\n"
                           "<app_version>0</app_version>\n<userid>0</userid>\n"
                           "<teamid>0</teamid>\n<hostid>0</hostid>\n<slot>2</slot>\n"
                           "<client_pid>0</client_pid>\n<wu_cpu_time>0.000000</wu_cpu_time>\n"));
    EXPECT_NE(std::string::npos, out.find("<gpu_type></gpu_type>\n"
                                          "<gpu_device_num>-1</gpu_device_num>\n"
                                          "<gpu_opencl_dev_index>-1</gpu_opencl_dev_index>\n"));
    EXPECT_NE(std::string::npos, out.find("<vbox_window>0</vbox_window>\n<host_info>\n"));
    EXPECT_NE(std::string::npos, out.find("</host_info>\n<proxy_info>\n"));
    EXPECT_NE(std::string::npos, out.find("</proxy_info>\n<global_preferences>\n"));
    const std::string tail = "</global_preferences>\n</app_init_data>\n";
    EXPECT_EQ(out.size() - tail.size(), out.find(tail));
    // Empty texts, and preferences whose pointer is null, leave out the whole element. gpu_type
    // above is different: it is written as an empty pair.
    for (const char* absent : {"<app_name>", "<symstore>", "<project_preferences>", "<user_name>",
                               "<team_name>", "<project_dir>", "<authenticator>",
                               "<comm_obj_name>"}) {
        EXPECT_EQ(std::string::npos, out.find(absent)) << absent;
    }

    strcpy(aid.team_name, "t");
    strcpy(aid.user_name, "u");
    strcpy(aid.project_dir, "/p");
    strcpy(aid.comm_obj_name, "c");
    out = emitted_init_data(aid);
    EXPECT_NE(std::string::npos,
              out.find("<hostid>0</hostid>\n<team_name>t</team_name>\n<user_name>u</user_name>\n"
                       "<project_dir>/p</project_dir>\n<comm_obj_name>c</comm_obj_name>\n<slot>"));
}

// The reader clears the record before it fills it, so nothing of an earlier use shows through. A
// fully filled record is read over with a root that has no contents, then compared with a new
// record through the text both of them write.
TEST(AppInitData, RootOnlyGivesTheClearedRecord) {
    APP_INIT_DATA aid;
    fill_everything(aid);
    ASSERT_EQ(0, parse_init_data_text("<?xml version=\"1.0\"?>\n<app_init_data></app_init_data>\n", aid));
    APP_INIT_DATA cleared;
    cleared.fraction_done_end = 1.0;
    // Clearing gives the preferences their defaults, which leave the
    // source and the time of the preferences alone.
    strcpy(cleared.global_prefs.source_project, aid.global_prefs.source_project);
    // So the time 1700000000 from fill_everything stays, while its CPU limit of 75 goes back to
    // the default.
    cleared.global_prefs.mod_time = aid.global_prefs.mod_time;
    // The coprocessors are left to their own reader; the rest is cleared.
    EXPECT_EQ(0, aid.host_info.opencl_cpu_prop_count);
    // With no coprocs element in the text, the ATI record from fill_everything is still there and
    // would be written. The reset therefore has to come before the comparison.
    aid.host_info.coprocs.reset();
    EXPECT_EQ(emitted_init_data(cleared), emitted_init_data(aid));
    EXPECT_EQ(nullptr, aid.project_preferences);
    EXPECT_DOUBLE_EQ(0, aid.fraction_done_start);
    EXPECT_DOUBLE_EQ(1.0, aid.fraction_done_end);
    EXPECT_EQ(-1, aid.gpu_device_num);
    EXPECT_EQ(-1, aid.gpu_opencl_dev_index);
    EXPECT_EQ(80, aid.proxy_info.http_server_port);
    // Looks at the whole buffer and not just at its first byte: a clear that merely put a zero in
    // front would leave the rest of the old name behind it.
    for (size_t i = 0; i < sizeof(aid.comm_obj_name); ++i) ASSERT_EQ(0, aid.comm_obj_name[i]);
}

// A row pairs the result with the exact text printed to stderr, where an empty text means silence.
// A cut-off global_preferences element fails without a message, while after a cut-off host_info it
// is the missing end tag of the root that is reported. Stray text is reported too, yet the read
// succeeds.
TEST(AppInitData, Failures) {
    struct {
        const char* label;
        std::string text;
        int result;
        const char* message;
    } cases[] = {
        {"wrong root", "<init_data><slot>1</slot></init_data>", ERR_XML_SYNTAX,
         "no start tag in app init data\n"},
        {"empty file", "", ERR_XML_SYNTAX, "no start tag in app init data\n"},
        {"no end tag", "<app_init_data>\n<slot>1</slot>\n", ERR_XML_SYNTAX,
         "parse_init_data_file: no end tag\n"},
        {"preferences without end tag", "<app_init_data>\n<project_preferences>\n<a>1</a>\n",
         ERR_XML_SYNTAX, ""},
        {"bad global preferences", "<app_init_data>\n<global_preferences><cpu_usage_limit>",
         ERR_XML_SYNTAX, ""},
        {"bad host info is not looked at", "<app_init_data><host_info><p_ncpus>2</p_ncpus>",
         ERR_XML_SYNTAX, "parse_init_data_file: no end tag\n"},
        {"stray text", "<app_init_data>hello there<slot>1</slot></app_init_data>", 0,
         "unexpected text in init_data.xml: hello there\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        APP_INIT_DATA aid;
        testing::internal::CaptureStderr();
        // The result is kept and checked after the capture has ended, because a check that left
        // the test at this point would leave stderr captured.
        int retval = parse_init_data_text(tc.text, aid);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tc.result, retval);
        EXPECT_EQ(tc.message, err);
    }
}

TEST(AppInitData, FieldsReadBeforeAFailureStay) {
    APP_INIT_DATA aid;
    testing::internal::CaptureStderr();
    // Fields are stored as they are met, and a failure does not take them back. A caller has to
    // look at the result before it uses the record: slot and wu_name are set here although the end
    // tag is missing.
    EXPECT_EQ(ERR_XML_SYNTAX, parse_init_data_text("<app_init_data><slot>5</slot><wu_name>w</wu_name>", aid));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(5, aid.slot);
    EXPECT_STREQ("w", aid.wu_name);
}

TEST(AppInitData, OverlongAndUnreadableValuesAreSkipped) {
    struct {
        const char* element;
        size_t fits;  // longest text the field holds
        const char* (*field)(const APP_INIT_DATA&);
    } cases[] = {
        {"app_name", 255, [](const APP_INIT_DATA& a) -> const char* { return a.app_name; }},
        {"project_dir", 255, [](const APP_INIT_DATA& a) -> const char* { return a.project_dir; }},
        {"authenticator", 255,
         [](const APP_INIT_DATA& a) -> const char* { return a.authenticator; }},
        {"comm_obj_name", 255,
         [](const APP_INIT_DATA& a) -> const char* { return a.comm_obj_name; }},
        {"user_name", 255, [](const APP_INIT_DATA& a) -> const char* { return a.user_name; }},
        {"team_name", 255, [](const APP_INIT_DATA& a) -> const char* { return a.team_name; }},
        {"gpu_type", 63, [](const APP_INIT_DATA& a) -> const char* { return a.gpu_type; }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.element);
        std::string e = tc.element;
        // Two letters tell the outcomes apart: a field full of a means that the long element was
        // skipped, one full of b that it was cut to size and stored.
        std::string fits(tc.fits, 'a'), too_long(tc.fits + 1, 'b');
        APP_INIT_DATA aid;
        testing::internal::CaptureStderr();
        // The long element comes second, so it finds a value in place and must leave it alone. The
        // slot behind it shows that reading goes on after the skipped text.
        ASSERT_EQ(0, parse_init_data_text(root("<" + e + ">" + fits + "</" + e + ">\n<" + e + ">" +
                                     too_long + "</" + e + ">\n<slot>6</slot>\n"),
                                aid));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(fits, tc.field(aid));
        EXPECT_EQ(6, aid.slot);
    }

    APP_INIT_DATA aid;
    // slot stays 7 because abc is no number, and hostid stays 0 because 1.5 is no whole one. The
    // unknown element future is skipped together with its contents; if the slot inside it counted,
    // the value would be 8.
    ASSERT_EQ(0, parse_init_data_text(root("<slot>7</slot><slot>abc</slot><hostid>1.5</hostid>"
                                 "<future>x<slot>8</slot></future>"
                                 "<ncpus>4</ncpus><ncpus>2</ncpus>"),
                            aid));
    EXPECT_EQ(7, aid.slot);
    EXPECT_EQ(0, aid.hostid);
    // A later element overwrites an earlier one.
    EXPECT_DOUBLE_EQ(2, aid.ncpus);
}

TEST(AppInitData, NamesAreUnescapedTwiceAndWrittenOnce) {
    APP_INIT_DATA aid;
    // The ampersands in this text are escaped themselves. The first pass turns it into the
    // ordinary escaped form of a name and the second into the name, so a single pass would leave
    // entities in the record.
    ASSERT_EQ(0, parse_init_data_text(root("<user_name>A &amp;amp; B</user_name>"
                                 "<team_name>&amp;lt;x&amp;gt;</team_name>"),
                            aid));
    EXPECT_STREQ("A & B", aid.user_name);
    EXPECT_STREQ("<x>", aid.team_name);
    std::string out = emitted_init_data(aid);
    EXPECT_NE(std::string::npos, out.find("<team_name>&lt;x></team_name>\n"
                                          "<user_name>A &amp; B</user_name>\n"));
}

TEST(AppInitData, LongNonAsciiNameSurvivesARoundTrip) {
    // 120 UTF-8 bytes fit the field but take 720 bytes once escaped.
    std::string name;
    for (int i = 0; i < 60; ++i) name += "\xC3\xBC";
    APP_INIT_DATA aid;
    strcpy(aid.user_name, name.c_str());
    APP_INIT_DATA back;
    // The limit of 255 bytes holds for the text after unescaping. A reader that measured the 720
    // escaped characters would skip the name and give back an empty one.
    ASSERT_EQ(0, parse_init_data_text(emitted_init_data(aid), back));
    EXPECT_EQ(name, back.user_name);
}

TEST(AppInitData, ProjectPreferencesKeepOnePairOfTags) {
    const std::string single = "<project_preferences>\n<a>1</a>\n</project_preferences>\n";
    const std::string same_line = "<project_preferences><a>1</a>\n<b/>\n</project_preferences>\n";
    // What the writer made of a record that was read, before it kept the
    // element as read.
    const std::string doubled =
        "<project_preferences>\n<project_preferences>\n\n<a>1</a>\n</project_preferences>\n"
        "</project_preferences>\n";
    const std::string tripled =
        "<project_preferences>\n<project_preferences>\n<project_preferences>\n\n<a>1</a>\n"
        "</project_preferences>\n</project_preferences>\n</project_preferences>\n";
    struct {
        const char* label;
        std::string element;
        // What the reader makes of the element: the start tag, a line break, then the rest of the
        // start tag's line. If that rest is a bare line break, an empty line results, as in the
        // first three rows; if it is the element a, there is none.
        std::string stored;
    } cases[] = {
        {"single", single, "<project_preferences>\n\n<a>1</a>\n</project_preferences>\n"},
        {"doubled", doubled, "<project_preferences>\n\n<a>1</a>\n</project_preferences>\n"},
        {"tripled", tripled, "<project_preferences>\n\n<a>1</a>\n</project_preferences>\n"},
        {"on the tag's line", same_line,
         "<project_preferences>\n<a>1</a>\n<b/>\n</project_preferences>\n"},
        {"empty element", "<project_preferences></project_preferences>\n",
         "<project_preferences>\n</project_preferences>\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        APP_INIT_DATA aid;
        ASSERT_EQ(0, parse_init_data_text(root(tc.element + "<slot>3</slot>\n"), aid));
        ASSERT_NE(nullptr, aid.project_preferences);
        EXPECT_EQ(tc.stored, aid.project_preferences);
        EXPECT_EQ(3, aid.slot);
        // The stored text has to come through another round unchanged. If the writer added a pair
        // of tags, or the reader one more line break, the text would grow whenever the file was
        // rewritten.
        std::string w1 = emitted_init_data(aid);
        APP_INIT_DATA back;
        ASSERT_EQ(0, parse_init_data_text(w1, back));
        EXPECT_EQ(tc.stored, back.project_preferences);
        EXPECT_EQ(w1, emitted_init_data(back));
    }
    // The single element comes back out byte for byte.
    APP_INIT_DATA aid;
    ASSERT_EQ(0, parse_init_data_text(root(single), aid));
    // The stored form has an empty line after the start tag and the written form has none, so the
    // writer takes out the line break that the reader put in. The element has its place between
    // hostid and slot.
    EXPECT_NE(std::string::npos, emitted_init_data(aid).find("<hostid>0</hostid>\n" + single + "<slot>"));
}

TEST(AppInitData, CopyOwnsItsPreferences) {
    APP_INIT_DATA from;
    fill_everything(from);
    APP_INIT_DATA to;
    to.project_preferences = (char*)malloc(8);
    strcpy(to.project_preferences, "old");
    ASSERT_EQ(0, to.copy(from));
    ASSERT_NE(nullptr, to.project_preferences);
    // This check compares addresses and the next one the characters: the same text in a block of
    // its own. With a shared block, freeing the preferences of from would take the text away from
    // to as well.
    EXPECT_NE(from.project_preferences, to.project_preferences);
    EXPECT_STREQ(from.project_preferences, to.project_preferences);
    EXPECT_EQ(emitted_init_data(from), emitted_init_data(to));
    from.free_project_preferences();
    EXPECT_STREQ("<speed>3</speed>\n", to.project_preferences);

    APP_INIT_DATA empty;
    ASSERT_EQ(0, to.copy(empty));
    EXPECT_EQ(nullptr, to.project_preferences);
}

TEST(AppInitData, SecretsAreNotPrinted) {
    APP_INIT_DATA aid;
    testing::internal::CaptureStderr();
    // Sends marked values through several ways a read can go wrong: a tag inside the value, 307
    // characters where 255 fit, and a password with a tag in it. The result is not checked, since
    // the test is about the printed text.
    parse_init_data_text("<app_init_data><authenticator>SECRET1<x/></authenticator>"
               "<authenticator>SECRET2" + std::string(300, 'z') + "</authenticator>"
               "<proxy_info><http_user_passwd>SECRET3 <b></http_user_passwd>"
               "</proxy_info>stray</app_init_data>",
               aid);
    // Here the input ends inside the value, so a message that quoted what had been read so far
    // would show the marker.
    parse_init_data_text("<app_init_data><authenticator>SECRET4", aid);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, err.find("SECRET")) << err;
}

TEST(AppInitData, ReadingAMissingFile) {
    test_support::TEMP_DIR dir;
    APP_INIT_DATA aid;
    aid.slot = 9;
    // The directory is new, so there is no file to open. slot keeps its 9 because this failure
    // comes before the clearing that a read begins with.
    EXPECT_EQ(ERR_FOPEN_FAILED, read_init_data_file(dir.file("init_data.xml").c_str(), aid));
    EXPECT_EQ(9, aid.slot);
}

}  // namespace
