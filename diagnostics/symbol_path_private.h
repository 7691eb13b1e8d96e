// The symbol search path of the crash report's symbol engine: the local
// folders first, then symbol servers in the debug-help library's "srv*"
// syntax (downstream store, then server). Platform-free rule; the platform
// gathers the inputs.
#pragma once

#include <cstddef>

struct DIAG_SYMBOL_PATH_INPUT {
    const char* current_dir;         // "" when it cannot be read
    const char* program_dir;         // the program file's directory, "" when none
    const char* nt_symbol_path;      // "_NT_SYMBOL_PATH", null when unset
    const char* nt_alt_symbol_path;  // "_NT_ALT_SYMBOL_PATH", null when unset
    bool client_app;                 // running under the client (DIAG_CLIENT_APP)
    const char* symstore;            // the project's symbol store, "" when none
    const char* vendor_server;       // the platform vendor's server; "" adds no entry
    const char* maker_server;        // the maker's symbol store; "" adds no entry
};

// The directory part of a program path: up to the last "\" or "/", else up
// to and including the last ":"; "" when there is neither.
void diagnostics_program_dir(const char* path, char* out, size_t size);

// Builds the path into out (size bytes, cut to fit): entries separated by
// ";", without a final one.
void diagnostics_build_symbol_path(const DIAG_SYMBOL_PATH_INPUT& in, char* out, size_t size);
