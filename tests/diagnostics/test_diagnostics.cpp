// Diagnostics start-up in a process of its own (tests/apps/diagnostics_probe)
// in a fresh directory: the files each flags word leaves, and the client
// values gathered from init_data.xml.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "tests/probe_run.h"

namespace {

// One flags word with the files it finds and the files it must leave. start and second are the
// results of the first and the second start; second is 0 where the probe is not told to start
// twice. The file members hold the whole expected content.
struct FLAGS_CASE {
    const char* what;
    const char* flags;
    std::vector<std::string> extra_args;
    const char* old_stderr;  // stderr.txt before the start; null: none
    const char* old_stdout;  // stdout.txt before the start; null: none
    int start;
    int second;
    const char* stderr_txt;  // null: the file must not exist
    const char* stderr_old;
    const char* stdout_txt;
    const char* stdout_old;
};

}  // namespace

// Read together, the cases show the bits: 0x20 appends to stderr.txt and 0x80 truncates it, 0x40
// and 0x100 do the same for stdout.txt, and 0x08 and 0x10 save the old file first. Append and
// truncate for one stream are refused with -178. The refused word 0x0148 (0x100 + 0x40 + 0x08)
// leaves stderr.txt as it was and makes no stderr.old, although 0x08 is set.
TEST(DiagnosticsStart, FlagWordsAgainstTheFilesTheyLeave) {
    const FLAGS_CASE cases[] = {
        {"the runtime's word appends to standard error only", "0x227", {"app"}, "old\n", "old out\n", 0, 0,
         "old\nafter err\n", nullptr, "old out\n", nullptr},
        {"truncate after saving the old file", "0x0088", {}, "old\n", nullptr, 0, 0, "after err\n", "old\n",
         nullptr, nullptr},
        {"save without an old file makes no copy", "0x0028", {}, nullptr, nullptr, 0, 0, "after err\n", nullptr,
         nullptr, nullptr},
        {"standard output appended and saved", "0x0050", {}, nullptr, "old out\n", 0, 0, nullptr, nullptr,
         "old out\nafter out\n", "old out\n"},
        {"standard output truncated", "0x0100", {}, nullptr, "old out\n", 0, 0, nullptr, nullptr, "after out\n",
         nullptr},
        {"both modes for standard error", "0x00A0", {"twice"}, nullptr, nullptr, -178, -178, nullptr, nullptr,
         nullptr, nullptr},
        {"both modes for standard output", "0x0148", {}, "old\n", nullptr, -178, 0, "old\n", nullptr, nullptr,
         nullptr},
        {"a second start changes nothing", "0x0020", {"twice"}, nullptr, nullptr, 0, -178, "after err\n",
         nullptr, nullptr, nullptr},
    };
    for (const FLAGS_CASE& c : cases) {
        // A probe per case, so that files left by one case cannot meet the expectations of the
        // next.
        PROBE_RUN probe;
        if (c.old_stderr) probe.write("stderr.txt", c.old_stderr);
        if (c.old_stdout) probe.write("stdout.txt", c.old_stdout);
        std::vector<std::string> args = {c.flags};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        // ASSERT ends the whole test: without a normal run the values and files would say nothing,
        // and the later cases are not tried.
        ASSERT_TRUE(probe.run("diagnostics_probe", args)) << c.what;
        ASSERT_EQ(probe.status, 0) << c.what;
        EXPECT_EQ(probe.values["start"], std::to_string(c.start)) << c.what;
        EXPECT_EQ(probe.values["second"], std::to_string(c.second)) << c.what;
        EXPECT_EQ(probe.values["started"], "1") << c.what << ": a failed start counts as started";
        const std::pair<const char*, const char*> files[] = {{"stderr.txt", c.stderr_txt},
                                                             {"stderr.old", c.stderr_old},
                                                             {"stdout.txt", c.stdout_txt},
                                                             {"stdout.old", c.stdout_old}};
        for (const auto& f : files) {
            // Null asks for absence, which is stricter than an empty file: a log created without
            // being asked for fails here.
            if (f.second) {
                EXPECT_EQ(probe.read(f.first), f.second) << c.what << ": " << f.first;
            } else {
                EXPECT_FALSE(probe.exists(f.first)) << c.what << ": " << f.first;
            }
        }
    }
}

namespace {

// init_data is the file text to put in place; the members after it are the expected values as the
// probe prints them, with proxy_enabled as 0 or 1 and proxy as host:port.
struct CLIENT_VALUES_CASE {
    const char* what;
    std::string init_data;
    const char* data_dir;
    const char* symstore;
    const char* proxy_enabled;
    std::string proxy;
};

}  // namespace

// The port takes its base from its prefix, as in C: 0x1F90 is 8080 and 010 is 8. use_http_proxy
// alone switches the proxy on, and a missing host or port then counts as empty and 0, giving :0.
// Where noxta_dir and symstore share a line, only noxta_dir is taken.
TEST(DiagnosticsStart, ClientValuesFromInitData) {
    // With its tags the host line has 18 + 300 + 19 = 337 characters. The first 255 hold the
    // opening tag and 237 of the h's; the closing tag comes in the next piece. The port line after
    // it is still read, hence :3128.
    std::string long_host(300, 'h');
    const CLIENT_VALUES_CASE cases[] = {
        {"directories and symbol store",
         "<app_init_data>\n<noxta_dir>/var/lib/noxta</noxta_dir>\n<symstore>http://sym/store</symstore>\n"
         "</app_init_data>\n",
         "/var/lib/noxta", "http://sym/store", "0", ""},
        {"only the first matching test applies to a line",
         "<app_init_data>\n<noxta_dir>d</noxta_dir><symstore>s</symstore>\n</app_init_data>\n", "d", "", "0", ""},
        {"a proxy without host or port", "<app_init_data>\n<use_http_proxy/>\n</app_init_data>\n", "", "", "1",
         ":0"},
        {"a hexadecimal port",
         "<app_init_data>\n<use_http_proxy/>\n<http_server_name>proxy.example</http_server_name>\n"
         "<http_server_port>0x1F90</http_server_port>\n</app_init_data>\n",
         "", "", "1", "proxy.example:8080"},
        {"an octal port",
         "<app_init_data>\n<use_http_proxy/>\n<http_server_name>p</http_server_name>\n"
         "<http_server_port>010</http_server_port>\n</app_init_data>\n",
         "", "", "1", "p:8"},
        {"a host and port without use_http_proxy give no proxy",
         "<app_init_data>\n<http_server_name>p</http_server_name>\n<http_server_port>80</http_server_port>\n"
         "</app_init_data>\n",
         "", "", "0", ""},
        {"lines after the end tag are not read",
         "<app_init_data>\n</app_init_data>\n<noxta_dir>late</noxta_dir>\n<use_http_proxy/>\n", "", "", "0", ""},
        // A line longer than the 255-character line buffer arrives in pieces,
        // none of which holds a whole element: the host is not read.
        {"a host longer than a line buffer",
         "<app_init_data>\n<use_http_proxy/>\n<http_server_name>" + long_host +
             "</http_server_name>\n<http_server_port>3128</http_server_port>\n</app_init_data>\n",
         "", "", "1", ":3128"},
        {"escaped texts are unescaped", "<app_init_data>\n<noxta_dir>a&amp;b</noxta_dir>\n</app_init_data>\n",
         "a&b", "", "0", ""},
    };
    for (const CLIENT_VALUES_CASE& c : cases) {
        PROBE_RUN probe;
        probe.write("init_data.xml", c.init_data);
        // The word app makes the probe read init_data.xml; the next test leaves it out and gets no
        // values.
        ASSERT_TRUE(probe.run("diagnostics_probe", {"0x227", "app"})) << c.what;
        EXPECT_EQ(probe.values["data_dir"], c.data_dir) << c.what;
        EXPECT_EQ(probe.values["symstore"], c.symstore) << c.what;
        EXPECT_EQ(probe.values["proxy_enabled"], c.proxy_enabled) << c.what;
        EXPECT_EQ(probe.values["proxy"], c.proxy) << c.what;
        // noxta_dir fills data_dir and must not show up as install_dir.
        EXPECT_EQ(probe.values["install_dir"], "") << c.what;
        EXPECT_EQ(probe.values["call_stacks"], "1") << c.what;
    }
}

TEST(DiagnosticsStart, WithoutClientAppNoInitDataIsRead) {
    PROBE_RUN probe;
    // The file holds values that would show if it were read, so the empty results mean it was
    // passed over and not merely absent.
    probe.write("init_data.xml", "<app_init_data>\n<noxta_dir>d</noxta_dir>\n<use_http_proxy/>\n</app_init_data>\n");
    ASSERT_TRUE(probe.run("diagnostics_probe", {"0x20"}));
    EXPECT_EQ(probe.values["data_dir"], "");
    EXPECT_EQ(probe.values["proxy_enabled"], "0");
}

// A missing init_data.xml is no error even for the client app: start still returns 0.
TEST(DiagnosticsStart, WithoutInitDataTheValuesStayEmpty) {
    PROBE_RUN probe;
    ASSERT_TRUE(probe.run("diagnostics_probe", {"0x227", "app"}));
    EXPECT_EQ(probe.values["start"], "0");
    EXPECT_EQ(probe.values["data_dir"], "");
    EXPECT_EQ(probe.values["proxy"], "");
}

// In this process: the state that needs no start.
TEST(Diagnostics, RegistryValuesAreAbsentWithoutTheKey) {
    // The 7 is a marker: a failed lookup must return 0 and leave the caller's value as it was.
    uint32_t type = 0, size = 4, value = 7;
    EXPECT_EQ(diagnostics_registry_value("CaptureMessages", &type, &size, &value), 0);
    EXPECT_EQ(value, 7u);
}

// The mark belongs to the process, not to a start: it can be set and read without one, and
// stopping without a start returns 0. The first check needs a process in which nothing has set the
// mark yet.
TEST(Diagnostics, AbortedMarkAndStop) {
    EXPECT_EQ(diagnostics_is_aborted(), 0);
    EXPECT_EQ(diagnostics_mark_aborted(), 0);
    EXPECT_EQ(diagnostics_is_aborted(), 1);
    EXPECT_EQ(diagnostics_stop(), 0);
    EXPECT_EQ(diagnostics_is_started(), 0);
    EXPECT_EQ(diagnostics_is_aborted(), 1) << "stop keeps the aborted mark";
}
