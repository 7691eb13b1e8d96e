#include "slotctl/terminal.h"

#include <cstring>

bool colour_allowed(bool on_terminal, const char* no_color, const char* term) {
    if (!on_terminal) return false;
    if (no_color && no_color[0]) return false;
    if (term && strcmp(term, "dumb") == 0) return false;
    return true;
}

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
