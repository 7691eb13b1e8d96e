/*
 * An empty no_color counts as unset, and a null term does not forbid colour.
 */
#include "client/terminal.h"

#include <cstring>

bool colour_allowed(bool on_terminal, const char* no_color, const char* term) {
    if (!on_terminal) return false;
    if (no_color && no_color[0]) return false;
    if (term && strcmp(term, "dumb") == 0) return false;
    return true;
}
