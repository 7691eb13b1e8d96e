/*
 * Decides on colour, parses colour codes and guards the switch to single keys. keys_begin and
 * keys_end share one flag, so a repeated call of either never reaches the backend. read_key asks
 * the backend only while that flag is set.
 */
#include "slotctl/terminal.h"

#include <cstdlib>
#include <cstring>

#include "slotctl/terminal_backend.h"

namespace {

bool keys_on = false;

}  // namespace

bool colour_allowed(bool on_terminal, const char* no_color, const char* term) {
    if (!on_terminal) return false;
    if (no_color && no_color[0]) return false;
    if (term && strcmp(term, "dumb") == 0) return false;
    return true;
}

// At most four digits count, and none gives code 0. ESC [31m at offset 3 gives start 3, length 5,
// code 31.
bool find_colour_code(const char* text, size_t size, size_t& start, size_t& length, int& code) {
    for (size_t i = 0; i + 2 < size; i++) {
        if (text[i] != '\x1b' || text[i + 1] != '[') continue;
        size_t j = i + 2;
        int n = 0;
        while (j < size && text[j] >= '0' && text[j] <= '9' && j - i < 6) n = n * 10 + (text[j++] - '0');
        if (j < size && text[j] == 'm') {
            start = i;
            length = j + 1 - i;
            code = n;
            return true;
        }
    }
    return false;
}

bool keys_begin() {
    if (keys_on) return true;
    if (!stdin_is_terminal() || !keys_switch_on()) return false;
    keys_on = true;
    static bool registered = false;
    if (!registered) {
        atexit(keys_end);
        registered = true;
    }
    return true;
}

void keys_end() {
    if (!keys_on) return;
    keys_switch_off();
    keys_on = false;
}

int read_key() { return keys_on ? keys_take() : -1; }
