// The host and proxy records: their readers' rules and the writers' forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "records/host_info.h"
#include "records/proxy_info.h"
#include "tests/records/records_test_util.h"

using records_test::printed;
using records_test::XML_INPUT;

namespace {

// Adds the root tags and consumes the opening one, since HOST_INFO::parse starts inside the
// element. A result of 1 means the root could not be opened, and the record is then unchanged.
int parse_host(const std::string& inner, HOST_INFO& host, bool benchmarks_only = false) {
    XML_INPUT in("<host_info>" + inner + "</host_info>");
    if (!in.open_element()) return 1;
    return host.parse(in.reader, benchmarks_only);
}

// The same steps for the proxy record; PROXY_INFO::parse also expects the opening tag to have been
// read.
int parse_proxy(const std::string& inner, PROXY_INFO& proxy) {
    XML_INPUT in("<proxy_info>" + inner + "</proxy_info>");
    if (!in.open_element()) return 1;
    return proxy.parse(in.reader);
}

// A plain substring search. To pin a whole line, the caller passes its indentation and newline;
// several lines in one string also pin their order. For absence, a bare element name is enough.
bool has_line(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

TEST(HostInfo, ReaderRules) {
    HOST_INFO host;
    // Negative speeds are stored by magnitude, so -1.5e9 becomes 1.5e9. The two timezone elements
    // are there to show which one wins.
    ASSERT_EQ(0, parse_host("<p_fpops>-1.5e9</p_fpops><p_iops>-2</p_iops><p_membw>3</p_membw>"
                            "<p_features>FPU SSE4_2 Avx-512 \xC3\x89t\xC3\xA9</p_features>"
                            "<product_name>Laptop</product_name>"
                            "<mac_address>00:11:22:33:44:55</mac_address>"
                            "<timezone>-18000</timezone><p_ncpus>12</p_ncpus>"
                            "<p_vm_extensions_disabled/>"
                            "<unknown><timezone>7</timezone></unknown>",
                            host));
    EXPECT_DOUBLE_EQ(1.5e9, host.p_fpops);
    EXPECT_DOUBLE_EQ(2, host.p_iops);
    EXPECT_DOUBLE_EQ(3, host.p_membw);
    // Only ASCII letters are lowered. The bytes of the accented capital pass through unchanged,
    // which keeps the UTF-8 text intact.
    EXPECT_STREQ("fpu sse4_2 avx-512 \xC3\x89t\xC3\xA9", host.p_features);
    // The reader leaves product_name and mac_address empty even when they are given, although the
    // writer can emit both.
    EXPECT_STREQ("", host.product_name);
    EXPECT_STREQ("", host.mac_address);
    EXPECT_TRUE(host.p_vm_extensions_disabled);
    EXPECT_EQ(12, host.p_ncpus);
    // The contents of an unknown element are looked at like any other item.
    EXPECT_EQ(7, host.timezone);
}

// With benchmarks_only set, the other elements are passed over without an error and their members
// keep the values they had.
TEST(HostInfo, BenchmarksOnlyTakesSpeedsAndCpid) {
    HOST_INFO host;
    ASSERT_EQ(0, parse_host("<p_fpops>5</p_fpops><p_calculated>6</p_calculated>"
                            "<host_cpid>abc</host_cpid><p_ncpus>4</p_ncpus>"
                            "<os_name>Linux</os_name><coprocs><coproc_ati><count>1</count>"
                            "</coproc_ati></coprocs>",
                            host, true));
    EXPECT_DOUBLE_EQ(5, host.p_fpops);
    EXPECT_DOUBLE_EQ(6, host.p_calculated);
    EXPECT_STREQ("abc", host.host_cpid);
    EXPECT_EQ(0, host.p_ncpus);
    EXPECT_STREQ("", host.os_name);
    // One entry is there before anything is read. The same coprocs element in a full parse gives
    // 2, as the clear test below shows, so here it was ignored.
    EXPECT_EQ(1, host.coprocs.entry_count);
}

TEST(HostInfo, OverlongTextsAndEarlyEnd) {
    HOST_INFO host;
    // These lengths sit on either side of the limit: 63 characters are kept and 64 are refused.
    std::string cpid64(64, 'c'), cpid63(63, 'c');
    ASSERT_EQ(0, parse_host("<host_cpid>" + cpid63 + "</host_cpid><host_cpid>" + cpid64 +
                                "</host_cpid><p_vendor>" + std::string(256, 'v') +
                                "</p_vendor><p_ncpus>2</p_ncpus>",
                            host));
    // An overlong text is dropped whole, not cut, so the earlier valid value stays in place.
    EXPECT_EQ(cpid63, host.host_cpid);
    EXPECT_STREQ("", host.p_vendor);
    // Reading goes on after a refused text, so the elements behind it still count.
    EXPECT_EQ(2, host.p_ncpus);

    // parse_host would close the root element, so the cut input is built by hand.
    XML_INPUT in("<host_info><p_ncpus>3</p_ncpus>");
    ASSERT_TRUE(in.open_element());
    HOST_INFO cut;
    EXPECT_EQ(ERR_XML_SYNTAX, cut.parse(in.reader, false));
    // Members read before the break stay filled in. After an error the record may be partly
    // updated.
    EXPECT_EQ(3, cut.p_ncpus);
}

// Builds one property block; the vendor is the part that decides whether the reader accepts it.
std::string cpu_prop(const std::string& vendor) {
    return "<opencl_cpu_prop><platform_vendor>" + vendor +
           "</platform_vendor><opencl_cpu_info><name>cpu</name></opencl_cpu_info>"
           "</opencl_cpu_prop>";
}

TEST(HostInfo, FourOpenclCpuPropsAtMost) {
    std::string inner = cpu_prop("");  // refused: no vendor, not counted
    // Six acceptable blocks follow the refused one. As that one takes no slot, v1 lands at index 0
    // and v4 fills the last place, while v5 and v6 are dropped.
    for (int i = 1; i <= 6; ++i) inner += cpu_prop("v" + std::to_string(i));
    inner += "<p_ncpus>16</p_ncpus>";
    HOST_INFO host;
    ASSERT_EQ(0, parse_host(inner, host));
    EXPECT_EQ(HOST_MAX_OPENCL_CPU_PROPS, host.opencl_cpu_prop_count);
    EXPECT_STREQ("v1", host.opencl_cpu_props[0].platform_vendor);
    EXPECT_STREQ("v4", host.opencl_cpu_props[3].platform_vendor);
    // Blocks beyond the limit are still consumed, so the element after them is read normally.
    EXPECT_EQ(16, host.p_ncpus);

    std::string out = printed([&](TEXT_STREAM& o) { host.write(o, true, true); });
    size_t n = 0;
    // Stepping pos by one after a hit keeps find from returning the same match forever. Closing
    // tags are not counted, because the searched text has no slash.
    for (size_t pos = 0; (pos = out.find("<opencl_cpu_prop>", pos)) != std::string::npos; ++pos) ++n;
    EXPECT_EQ(4u, n);
    EXPECT_FALSE(has_line(out, "v5"));
}

TEST(HostInfo, WriterFlagsAndOptionalLines) {
    HOST_INFO host;
    // The name and address are filled in before the first write, so their absence from it comes
    // from the flags and not from empty values.
    strcpy(host.domain_name, "box");
    strcpy(host.ip_addr, "10.0.0.2");
    // In element text, & and < are escaped and > is left alone. The tab below becomes a character
    // reference, &#9;.
    strcpy(host.p_vendor, "A&B<C>");
    strcpy(host.os_name, "Lin\tux");
    std::string plain = printed([&](TEXT_STREAM& o) { host.write(o, false, false); });
    // With both flags off, host_cpid comes straight after timezone; an empty cpid still gets its
    // line.
    EXPECT_EQ(0u, plain.find("<host_info>\n    <timezone>0</timezone>\n    <host_cpid></host_cpid>\n"));
    EXPECT_FALSE(has_line(plain, "domain_name"));
    EXPECT_FALSE(has_line(plain, "ip_addr"));
    EXPECT_FALSE(has_line(plain, "coprocs"));
    EXPECT_FALSE(has_line(plain, "product_name"));
    EXPECT_FALSE(has_line(plain, "mac_address"));
    EXPECT_FALSE(has_line(plain, "virtualbox_version"));
    EXPECT_TRUE(has_line(plain, "    <p_vendor>A&amp;B&lt;C></p_vendor>\n"));
    EXPECT_TRUE(has_line(plain, "    <os_name>Lin&#9;ux</os_name>\n"));
    EXPECT_TRUE(has_line(plain, "    <os_version></os_version>\n</host_info>\n"));

    // These three were empty in the first write and had no lines there. Once filled they appear
    // after os_version.
    strcpy(host.product_name, "P&Q");
    strcpy(host.mac_address, "aa:bb");
    strcpy(host.virtualbox_version, "7.0");
    std::string full = printed([&](TEXT_STREAM& o) { host.write(o, true, true); });
    // The network lines belong between timezone and host_cpid, so the search spans all four.
    EXPECT_TRUE(has_line(full, "    <timezone>0</timezone>\n    <domain_name>box</domain_name>\n"
                               "    <ip_addr>10.0.0.2</ip_addr>\n    <host_cpid>"));
    // The coprocs element is written even though no coprocessor was read, with nothing between its
    // tags.
    EXPECT_TRUE(has_line(full, "    <os_version></os_version>\n"
                               "    <product_name>P&amp;Q</product_name>\n"
                               "    <mac_address>aa:bb</mac_address>\n"
                               "    <virtualbox_version>7.0</virtualbox_version>\n"
                               "    <coprocs>\n    </coprocs>\n</host_info>\n"));
}

TEST(HostInfo, ClearKeepsCoprocessors) {
    HOST_INFO host;
    ASSERT_EQ(0, parse_host("<p_ncpus>4</p_ncpus><coprocs><coproc_ati><count>1</count></coproc_ati>"
                            "</coprocs>" + cpu_prop("v"),
                            host));
    // Clearing empties the host's own values and the OpenCL CPU count but leaves coprocs alone, so
    // its two entries remain: the one present from the start and the one just read. Code that
    // reuses a record cannot count on clear to drop them.
    host.clear();
    EXPECT_EQ(0, host.p_ncpus);
    EXPECT_EQ(0, host.opencl_cpu_prop_count);
    EXPECT_EQ(2, host.coprocs.entry_count);
}

// Construction and parsing start from different ports. A new record has 80 everywhere, while a
// parse zeroes them first, so a port that was not given is 0 afterwards and not 80.
TEST(ProxyInfo, ResetAndEmptyElement) {
    PROXY_INFO proxy;
    EXPECT_EQ(80, proxy.http_server_port);
    EXPECT_EQ(80, proxy.socks_server_port);
    EXPECT_EQ(80, proxy.autodetect_port);
    EXPECT_FALSE(proxy.present);

    ASSERT_EQ(0, parse_proxy("", proxy));
    EXPECT_EQ(0, proxy.http_server_port);
    EXPECT_EQ(0, proxy.socks_server_port);
    EXPECT_EQ(0, proxy.autodetect_port);
    EXPECT_FALSE(proxy.present);
}

// present is derived from the names and not read from an element. Either server name sets it; a
// port or a use flag without a name does not.
TEST(ProxyInfo, PresentFollowsTheServerNames) {
    struct {
        const char* inner;
        bool present;
    } cases[] = {
        {"<http_server_name>proxy</http_server_name>", true},
        {"<socks_server_name>socks</socks_server_name>", true},
        {"<use_http_proxy/><http_server_port>8080</http_server_port>", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.inner);
        PROXY_INFO proxy;
        ASSERT_EQ(0, parse_proxy(tc.inner, proxy));
        EXPECT_EQ(tc.present, proxy.present);
    }
    PROXY_INFO proxy;
    ASSERT_EQ(0, parse_proxy("<http_server_name>proxy</http_server_name>", proxy));
    // A server name alone does not switch the proxy on, so present and use_http_proxy have to be
    // checked separately.
    EXPECT_FALSE(proxy.use_http_proxy);
    EXPECT_EQ(0, proxy.http_server_port);
}

TEST(ProxyInfo, AllFieldsReadAndEarlyEnd) {
    PROXY_INFO proxy;
    // The three flags use the three accepted forms: an empty element, a 1 and a 0. The password
    // holds entities, which must be decoded on reading.
    ASSERT_EQ(0, parse_proxy("<use_http_proxy/><use_socks_proxy>1</use_socks_proxy>"
                             "<use_http_auth>0</use_http_auth>"
                             "<socks_server_name>s</socks_server_name>"
                             "<socks_server_port>1080</socks_server_port>"
                             "<http_server_name>h</http_server_name>"
                             "<http_server_port>3128</http_server_port>"
                             "<socks5_user_name>su</socks5_user_name>"
                             "<socks5_user_passwd>sp</socks5_user_passwd>"
                             "<http_user_name>hu</http_user_name>"
                             "<http_user_passwd>a&amp;b&lt;c</http_user_passwd>"
                             "<no_proxy>localhost</no_proxy>"
                             "<autodetect_server_name>ignored</autodetect_server_name>",
                             proxy));
    EXPECT_TRUE(proxy.use_http_proxy);
    EXPECT_TRUE(proxy.use_socks_proxy);
    EXPECT_FALSE(proxy.use_http_auth);
    EXPECT_EQ(1080, proxy.socks_server_port);
    EXPECT_EQ(3128, proxy.http_server_port);
    EXPECT_STREQ("su", proxy.socks5_user_name);
    EXPECT_STREQ("sp", proxy.socks5_user_passwd);
    EXPECT_STREQ("hu", proxy.http_user_name);
    EXPECT_STREQ("a&b<c", proxy.http_user_passwd);
    EXPECT_STREQ("localhost", proxy.no_proxy);
    // The reader passes over the autodetect name, though the writer can emit it, so a written
    // record does not bring it back.
    EXPECT_STREQ("", proxy.autodetect_server_name);

    XML_INPUT in("<proxy_info><http_server_port>1</http_server_port>");
    ASSERT_TRUE(in.open_element());
    PROXY_INFO cut;
    EXPECT_EQ(ERR_XML_SYNTAX, cut.parse(in.reader));
    // As with the host record, what was read before the input ended is kept despite the error.
    EXPECT_EQ(1, cut.http_server_port);
}

TEST(ProxyInfo, WriteFormat) {
    PROXY_INFO proxy;
    proxy.use_http_proxy = true;
    proxy.use_http_auth = true;
    strcpy(proxy.http_server_name, "proxy.example.net");
    proxy.http_server_port = 3128;
    strcpy(proxy.http_user_name, "me");
    strcpy(proxy.http_user_passwd, "p&ss<word");
    // Set now so that the first output can show it being held back and the second can show it
    // written.
    proxy.autodetect_protocol = 2;  // no server name: no autodetect lines
    // Comparing the whole text fixes the order of the lines. A flag that is on becomes an empty
    // element and one that is off has no line, as with use_socks_proxy. Empty names and passwords
    // still get theirs, and the SOCKS port keeps the constructor's 80.
    EXPECT_EQ("<proxy_info>\n"
              "    <use_http_proxy/>\n"
              "    <use_http_auth/>\n"
              "    <socks_server_name></socks_server_name>\n"
              "    <socks_server_port>80</socks_server_port>\n"
              "    <http_server_name>proxy.example.net</http_server_name>\n"
              "    <http_server_port>3128</http_server_port>\n"
              "    <socks5_user_name></socks5_user_name>\n"
              "    <socks5_user_passwd></socks5_user_passwd>\n"
              "    <http_user_name>me</http_user_name>\n"
              "    <http_user_passwd>p&amp;ss&lt;word</http_user_passwd>\n"
              "    <no_proxy></no_proxy>\n"
              "</proxy_info>\n",
              printed([&](TEXT_STREAM& o) { proxy.write(o); }));

    // A filled server name is what brings out the autodetect lines, all three together and last in
    // the element, including the protocol value set earlier.
    strcpy(proxy.autodetect_server_name, "wpad");
    proxy.autodetect_port = 8080;
    std::string out = printed([&](TEXT_STREAM& o) { proxy.write(o); });
    EXPECT_TRUE(has_line(out, "    <no_proxy></no_proxy>\n"
                              "    <autodetect_protocol>2</autodetect_protocol>\n"
                              "    <autodetect_server_name>wpad</autodetect_server_name>\n"
                              "    <autodetect_port>8080</autodetect_port>\n"
                              "</proxy_info>\n"));
}

}  // namespace
