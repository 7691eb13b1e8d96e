/*
 * Turns one exception's facts into report text: the code's kind picks the wording and which facts
 * are read, and a single bounded print fills the caller's buffer.
 */
#include "diagnostics/exception_record_private.h"

#include <cinttypes>
#include <cstdio>

#include "common/process.h"
#include "diagnostics/crash_names_private.h"

void diagnostics_format_exception_record(const DIAG_EXCEPTION_FACTS& facts, char* out,
                                         size_t size) {
    // Without room for even the terminator, out is left untouched.
    if (size == 0) return;
    const char* heading = "- Unhandled Exception Record -\n";
    // There is no default: a new kind needs its own case, or out stays unwritten.
    switch (diagnostics_exception_kind(facts.code)) {
    case DIAG_EXCEPTION_ACCESS_VIOLATION: {
        // Two parameters: the kind of access (0 read, 1 write) and its address.
        char detail[64] = "";
        // Other access kinds or counts leave detail empty, and the reason line then ends after the
        // address. Parameters {1, 0x10} give "write attempt to address 0x00000010".
        if (facts.parameter_count == 2 && facts.parameters[0] <= 1)
            snprintf(detail, sizeof detail, "%s attempt to address 0x%8.8" PRIX64,
                     facts.parameters[0] == 0 ? "read" : "write", facts.parameters[1]);
        snprintf(out, size, "%sReason: %s (0x%x) at address 0x%08" PRIX64 " %s\n\n", heading,
                 diagnostics_exception_name(facts.code), facts.code, facts.address, detail);
        break;
    }
    case DIAG_EXCEPTION_SYSTEM_TEXT: {
        char text[512];
        windows_error_text(facts.code, text, sizeof text);
        snprintf(out, size, "%s%s\n\n", heading, text);
        break;
    }
    case DIAG_EXCEPTION_DELAY_LOAD_LIBRARY:
        // Both names are printed as C strings, so whoever fills the facts must terminate them.
        snprintf(out, size, "%sDelay Load Failure: Attempting to load '%s' failed.\n\n", heading,
                 facts.delay_library);
        break;
    case DIAG_EXCEPTION_DELAY_LOAD_FUNCTION:
        snprintf(out, size, "%sDelay Load Failure: Attempting to find '%s' in '%s' failed.\n\n",
                 heading, facts.delay_function, facts.delay_library);
        break;
    case DIAG_EXCEPTION_NAMED:
        snprintf(out, size, "%sReason: %s (0x%x) at address 0x%08" PRIX64 "\n\n", heading,
                 diagnostics_exception_name(facts.code), facts.code, facts.address);
        break;
    }
}
