// The exception-record section of a crash report: the exception's name, code
// and address, with the access detail of an access violation. Platform-free,
// so that the text is one and the same wherever the facts come from.
#pragma once

#include <cstddef>
#include <cstdint>

// What the section tells of one exception. The platform fills it from its
// own record; the delay-load names only for the two delay-load codes.
struct DIAG_EXCEPTION_FACTS {
    uint32_t code;
    uint64_t address;           // where the exception was raised
    uint32_t parameter_count;   // how many of parameters the record carries
    uint64_t parameters[15];
    char delay_library[256];    // the library a delay-load failure names
    char delay_function[256];   // the function it names (0xC06D007F)
};

// Writes "- Unhandled Exception Record -\n" and the reason line (ending in a
// blank line) into out, size bytes, cut to fit and always terminated.
void diagnostics_format_exception_record(const DIAG_EXCEPTION_FACTS& facts, char* out,
                                         size_t size);
