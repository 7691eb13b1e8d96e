// Character classes of the escapes \m \a \b \c \d \g \l \p \n \s \u \x \w.
//
// Classes are fixed ASCII tables, the same on every platform and in every
// locale: bytes 128-255 belong to no class (they are not letters, digits,
// printable or space), and neither does the terminator. The upper-case
// escapes (\M \A \B \C \D \G \L \P \N \S \U \X \W) select the complement:
// every byte 1-255 outside the lower-case class, so bytes 128-255 match them.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include <cstdint>
#include <cstdio>

const char re_class_letters[] = "mabcdglpnsuxw";

namespace {

constexpr uint16_t bit(int index) { return static_cast<uint16_t>(1u << index); }

constexpr uint16_t classes_of(int c) {
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    bool digit = c >= '0' && c <= '9';
    bool alpha = upper || lower;
    bool alnum = alpha || digit;
    bool graph = c > 0x20 && c < 0x7F;
    bool print = c >= 0x20 && c < 0x7F;
    bool cntrl = (c > 0 && c < 0x20) || c == 0x7F;
    bool space = c == ' ' || (c >= '\t' && c <= '\r');
    bool blank = c == ' ' || c == '\t';
    bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    uint16_t m = 0;
    if (alnum) m |= bit(RE_CLASS_ALNUM);
    if (alpha) m |= bit(RE_CLASS_ALPHA);
    if (blank) m |= bit(RE_CLASS_BLANK);
    if (cntrl) m |= bit(RE_CLASS_CNTRL);
    if (digit) m |= bit(RE_CLASS_DIGIT);
    if (graph) m |= bit(RE_CLASS_GRAPH);
    if (lower) m |= bit(RE_CLASS_LOWER);
    if (print) m |= bit(RE_CLASS_PRINT);
    if (graph && !alnum) m |= bit(RE_CLASS_PUNCT);
    if (space) m |= bit(RE_CLASS_SPACE);
    if (upper) m |= bit(RE_CLASS_UPPER);
    if (xdigit) m |= bit(RE_CLASS_XDIGIT);
    if (alnum || c == '_') m |= bit(RE_CLASS_WORD);
    return m;
}

struct CLASS_TABLE {
    uint16_t members[256];
};

constexpr CLASS_TABLE make_table() {
    CLASS_TABLE t{};
    for (int c = 0; c < 256; c++) t.members[c] = classes_of(c);
    return t;
}

constexpr CLASS_TABLE class_table = make_table();

}  // namespace

bool re_class_member(unsigned char operand, unsigned char c) {
    int index = operand & ~RE_CLASS_COMPLEMENT;
    if (c == 0 || index >= RE_CLASS_COUNT) return false;
    bool in = (class_table.members[c] >> index) & 1;
    return (operand & RE_CLASS_COMPLEMENT) ? !in : in;
}

bool re_is_word_char(unsigned char c) {
    return (class_table.members[c] >> RE_CLASS_WORD) & 1;
}

void re_report(const char* message) {
    fprintf(stderr, "REGEXP ERROR: %s\n", message);
}
