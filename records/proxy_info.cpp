/*
 * Clears, reads and writes the proxy record from one table of rows, so an element's name, kind and
 * member are stated once for all three operations. The constructor's clear gives the reset values,
 * while parse starts again from zero bytes and then fills members as their tags arrive.
 */
#include "records/proxy_info.h"

#include <cstring>

#include "common/error_codes.h"
#include "records/record_fields_private.h"

namespace {

#define AT(member) FIELD_MEMBER(PROXY_INFO, member)

// In the order of the writer; the autodetect fields are written, never
// read, and only when a server is named.
constexpr FIELD ROWS[] = {
    {"use_http_proxy", FIELD_FLAG_TAG, AT(use_http_proxy)},
    {"use_socks_proxy", FIELD_FLAG_TAG, AT(use_socks_proxy)},
    {"use_http_auth", FIELD_FLAG_TAG, AT(use_http_auth)},
    {"socks_server_name", FIELD_TEXT, AT(socks_server_name)},
    {"socks_server_port", FIELD_INT, AT(socks_server_port), 0, 80},
    {"http_server_name", FIELD_TEXT, AT(http_server_name)},
    {"http_server_port", FIELD_INT, AT(http_server_port), 0, 80},
    {"socks5_user_name", FIELD_TEXT, AT(socks5_user_name)},
    {"socks5_user_passwd", FIELD_TEXT, AT(socks5_user_passwd)},
    {"http_user_name", FIELD_TEXT, AT(http_user_name)},
    {"http_user_passwd", FIELD_TEXT, AT(http_user_passwd)},
    {"no_proxy", FIELD_TEXT, AT(no_proxy)},
    {"autodetect_protocol", FIELD_INT, AT(autodetect_protocol), FIELD_WRITING | FIELD_AUTODETECT},
    {"autodetect_server_name", FIELD_TEXT, AT(autodetect_server_name),
     FIELD_WRITING | FIELD_AUTODETECT},
    {"autodetect_port", FIELD_INT, AT(autodetect_port), FIELD_WRITING | FIELD_AUTODETECT, 80},
};
static_assert(rows_fit(ROWS), "each kind fits its member");

#undef AT

}  // namespace

const FIELD_TABLE PROXY_INFO_FIELDS = table_of(ROWS);

void PROXY_INFO::clear() {
    clear_fields(PROXY_INFO_FIELDS, this, 0);
    // No row covers present, so the table-driven clear does not reach it.
    present = false;
}

int PROXY_INFO::parse(XML_READER& reader) {
    // Everything, ports included, starts at zero: a port the element does
    // not give reads as 0.
    memset(this, 0, sizeof(*this));
    for (;;) {
        // This return skips the assignment after the loop, so present stays false from the memset
        // even if a server name was already read.
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/proxy_info")) break;
        read_field(reader, PROXY_INFO_FIELDS, this, FIELD_READ_ALL);  // anything else: passed over
    }
    // Either name is enough; flags or ports without a name leave present false.
    present = http_server_name[0] || socks_server_name[0];
    return 0;
}

int PROXY_INFO::write(TEXT_STREAM& out) const {
    out.print("<proxy_info>\n");
    // With an empty autodetect_server_name the mask is FIELD_WRITING alone, which holds back the
    // three rows that also carry FIELD_AUTODETECT.
    write_fields(out, PROXY_INFO_FIELDS, this, "    ",
                 FIELD_WRITING | (autodetect_server_name[0] ? FIELD_AUTODETECT : 0));
    out.print("</proxy_info>\n");
    return 0;
}
