/*
 * Works out a program's directory and assembles the symbol search path as text, from inputs the
 * caller has gathered. Both public functions write to the caller's buffer, return at once when its
 * size is zero and otherwise start from an empty string. The order of the steps matters: folders
 * and environment entries go in before the servers, because add_server searches the text built so
 * far.
 */
#include "diagnostics/symbol_path_private.h"

#include <cstring>

#include "common/strings.h"

void diagnostics_program_dir(const char* path, char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    const char* cut = nullptr;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') cut = p;
    if (!cut) {
        const char* colon = strrchr(path, ':');
        if (!colon) return;
        // The colon is kept: "C:tool.exe" gives "C:", while "C:\app\tool.exe" gives "C:\app".
        cut = colon + 1;
    }
    size_t n = (size_t)(cut - path);
    if (n >= size) n = size - 1;
    memcpy(out, path, n);
    out[n] = 0;
}

namespace {

void add_entry(char* out, size_t size, const char* entry) {
    append_truncated(out, entry, size);
    append_truncated(out, ";", size);
}

// "srv*<store>*<server>;" unless the path names the server already. An empty
// server is no server.
void add_server(char* out, size_t size, const char* store, const char* server) {
    if (!server || !*server || strstr(out, server)) return;
    append_truncated(out, "srv*", size);
    append_truncated(out, store, size);
    append_truncated(out, "*", size);
    add_entry(out, size, server);
}

}  // namespace

void diagnostics_build_symbol_path(const DIAG_SYMBOL_PATH_INPUT& in, char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    if (*in.current_dir) add_entry(out, size, in.current_dir);
    if (*in.program_dir) add_entry(out, size, in.program_dir);
    if (in.nt_symbol_path) add_entry(out, size, in.nt_symbol_path);
    if (in.nt_alt_symbol_path) add_entry(out, size, in.nt_alt_symbol_path);

    char store[4096];
    copy_truncated(store, in.client_app ? in.program_dir : in.current_dir, sizeof store);
    append_truncated(store, "\\symbols", sizeof store);

    bool has_symstore = in.symstore && *in.symstore;
    // Under the client, servers are added just when the project's store is set; otherwise the
    // vendor's and the maker's are offered.
    if (!in.client_app || has_symstore) add_server(out, size, store, in.vendor_server);
    if (in.client_app && has_symstore) add_server(out, size, store, in.symstore);
    if (!in.client_app) add_server(out, size, store, in.maker_server);

    // Entries end in ";", so the last one is dropped; a path cut short may end in another
    // character, which stays.
    size_t len = strlen(out);
    if (len > 0 && out[len - 1] == ';') out[len - 1] = 0;
}
