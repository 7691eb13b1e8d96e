// Texts of the engine's result codes.
#include "regex/regex.h"

#include "common/strings.h"

#include <cstdio>

// Maps a result code to a message: a fixed string for listed codes, a hex rendering for other
// negative ones; the text then goes to the caller's buffer or is only measured.
size_t re_error_text(int code, const regexp* /*re*/, char* buffer, size_t size) {
    const char* text;
    // Declared outside the switch because text may still point here at the copy below; with a
    // 32-bit int the longest message takes 33 bytes with its terminator.
    char unknown[48];
    switch (code) {
    case RE_ERR_INVALID_ARGUMENT: text = "invalid argument"; break;
    case RE_ERR_TOO_BIG: text = "regular expression too big"; break;
    case RE_ERR_OUT_OF_MEMORY: text = "out of memory"; break;
    case RE_ERR_PARENTHESES: text = "parenteses () not balanced"; break;
    case RE_ERR_RANGE: text = "invalid character range"; break;
    case RE_ERR_BRACKETS: text = "brackets [] not balanced"; break;
    case RE_ERR_QUANTIFIER: text = "quantifier operator invalid"; break;
    case RE_ERR_ESCAPE: text = "invalid escape \\ sequence"; break;
    case RE_ERR_SEARCH_LIMIT: text = "search exceeds the engine's step or depth limit"; break;
    case RE_ERR_INTERNAL: text = "internal error!"; break;
    default:
        // The 0 and 1 that regexec returns for no match and match land here.
        if (code >= 0) {
            text = "no errors detected";
        } else {
            // -code of INT_MIN is itself; print its bits unsigned.
            snprintf(unknown, sizeof unknown, "unknown error code (0x%x)!",
                     0u - static_cast<unsigned>(code));
            text = unknown;
        }
        break;
    }
    if (buffer && size > 0) return copy_truncated(buffer, text, size);
    // With a null buffer or zero size nothing is written; the count excludes the terminator, so
    // "out of memory" gives 13.
    size_t len = 0;
    while (text[len]) len++;
    return len;
}
