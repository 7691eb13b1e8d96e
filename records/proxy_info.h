// The client's proxy settings as handed to the application in
// "<proxy_info>". The user names and passwords are carried and written as
// the file format needs; nothing here logs or shows them.
#pragma once

#include "common/xml.h"

struct PROXY_INFO {
    bool present;  // a server name was read
    bool use_http_proxy;
    bool use_http_auth;
    char http_server_name[256];
    int http_server_port;
    char http_user_name[256];
    char http_user_passwd[256];  // secret
    bool use_socks_proxy;
    char socks_server_name[256];
    int socks_server_port;
    char socks5_user_name[256];
    char socks5_user_passwd[256];  // secret
    char no_proxy[256];
    int autodetect_protocol;        // written, never read
    char autodetect_server_name[256];  // written, never read
    int autodetect_port;            // written, never read

    PROXY_INFO() { clear(); }
    // Every field to its reset value: ports 80, everything else empty or 0.
    void clear();
    // Zeroes the whole record (ports included), reads up to "</proxy_info>"
    // and sets present when a server name was given. 0, or ERR_XML_SYNTAX
    // when the input ends first (fields read stay).
    int parse(XML_READER& reader);
    // Writes the record; the autodetect lines only when
    // autodetect_server_name is set. Returns 0.
    int write(TEXT_STREAM& out) const;
};
