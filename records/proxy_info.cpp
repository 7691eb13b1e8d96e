#include "records/proxy_info.h"

#include <cstring>

#include "common/error_codes.h"
#include "records/read_helpers_private.h"

void PROXY_INFO::clear() {
    memset(this, 0, sizeof(*this));
    http_server_port = 80;
    socks_server_port = 80;
    autodetect_port = 80;
}

int PROXY_INFO::parse(XML_READER& reader) {
    // Everything, ports included, starts at zero: a port the element does
    // not give reads as 0.
    memset(this, 0, sizeof(*this));
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/proxy_info")) break;
        if (reader.read_bool("use_http_proxy", use_http_proxy)) continue;
        if (reader.read_bool("use_socks_proxy", use_socks_proxy)) continue;
        if (reader.read_bool("use_http_auth", use_http_auth)) continue;
        if (read_text_field(reader, "socks_server_name", socks_server_name,
                            sizeof(socks_server_name)))
            continue;
        if (reader.read_int("socks_server_port", socks_server_port)) continue;
        if (read_text_field(reader, "http_server_name", http_server_name,
                            sizeof(http_server_name)))
            continue;
        if (reader.read_int("http_server_port", http_server_port)) continue;
        if (read_text_field(reader, "socks5_user_name", socks5_user_name,
                            sizeof(socks5_user_name)))
            continue;
        if (read_text_field(reader, "socks5_user_passwd", socks5_user_passwd,
                            sizeof(socks5_user_passwd)))
            continue;
        if (read_text_field(reader, "http_user_name", http_user_name, sizeof(http_user_name)))
            continue;
        if (read_text_field(reader, "http_user_passwd", http_user_passwd,
                            sizeof(http_user_passwd)))
            continue;
        if (read_text_field(reader, "no_proxy", no_proxy, sizeof(no_proxy))) continue;
    }
    present = http_server_name[0] || socks_server_name[0];
    return 0;
}

int PROXY_INFO::write(TEXT_STREAM& out) const {
    // Every text is escaped whole, so that what is read back is what was
    // written.
    out.print(
        "<proxy_info>\n"
        "%s%s%s"
        "    <socks_server_name>%s</socks_server_name>\n"
        "    <socks_server_port>%d</socks_server_port>\n"
        "    <http_server_name>%s</http_server_name>\n"
        "    <http_server_port>%d</http_server_port>\n"
        "    <socks5_user_name>%s</socks5_user_name>\n"
        "    <socks5_user_passwd>%s</socks5_user_passwd>\n"
        "    <http_user_name>%s</http_user_name>\n"
        "    <http_user_passwd>%s</http_user_passwd>\n"
        "    <no_proxy>%s</no_proxy>\n",
        use_http_proxy ? "    <use_http_proxy/>\n" : "",
        use_socks_proxy ? "    <use_socks_proxy/>\n" : "",
        use_http_auth ? "    <use_http_auth/>\n" : "", escape_xml_text(socks_server_name).c_str(),
        socks_server_port, escape_xml_text(http_server_name).c_str(), http_server_port,
        escape_xml_text(socks5_user_name).c_str(), escape_xml_text(socks5_user_passwd).c_str(),
        escape_xml_text(http_user_name).c_str(), escape_xml_text(http_user_passwd).c_str(),
        escape_xml_text(no_proxy).c_str());
    if (autodetect_server_name[0]) {
        out.print(
            "    <autodetect_protocol>%d</autodetect_protocol>\n"
            "    <autodetect_server_name>%s</autodetect_server_name>\n"
            "    <autodetect_port>%d</autodetect_port>\n",
            autodetect_protocol, escape_xml_text(autodetect_server_name).c_str(), autodetect_port);
    }
    out.print("</proxy_info>\n");
    return 0;
}
