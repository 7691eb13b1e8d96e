// Layout of a compiled program, shared by the compiler, the search and the
// tests that read programs byte by byte.
//
// A program is the magic byte followed by nodes. A node is its opcode, a
// 15-bit distance to the next node (high 7 bits first, then the low 8 bits;
// 0 = no next node; counted backwards for OP_BACK) and its operand.
#pragma once

#include <cstddef>

struct regexp;

enum {
    OP_END = 0,         // the match succeeds
    OP_LINE_START = 1,  // empty, only at the subject's start
    OP_LINE_END = 2,    // empty, only at the subject's end
    OP_ANY = 3,         // any one character
    OP_ANY_OF = 4,      // operand: zero-terminated set; one character of it
    OP_NONE_OF = 5,     // operand: zero-terminated set; one character not in it
    OP_BRANCH = 6,      // operand: an alternative's nodes
    OP_BACK = 7,        // empty; closes a loop
    OP_LITERAL = 8,     // operand: zero-terminated string
    OP_NOTHING = 9,     // empty
    OP_STAR = 10,       // operand: one single-character node, 0 or more times
    OP_PLUS = 11,       // operand: one single-character node, 1 or more times
    OP_CLASS = 12,      // operand: one byte, class index (see below)
    OP_WORD_START = 13, // empty, before the first character of a word
    OP_WORD_END = 14,   // empty, before a non-word character or at the end
    OP_OPEN_N = 20,     // operand: one byte, group number (10 and up)
    OP_OPEN_1 = 21,     // OP_OPEN_1 .. OP_OPEN_9 = 21 .. 29
    OP_CLOSE_N = 30,    // operand: one byte, group number (10 and up)
    OP_CLOSE_1 = 31,    // OP_CLOSE_1 .. OP_CLOSE_9 = 31 .. 39
};

const int RE_NODE_HEADER = 3;  // opcode + two distance bytes

// Groups 10 and up carry their number in one unsigned byte.
const int RE_MAX_GROUPS = 255;

// Class indexes of OP_CLASS, in the order of the escape letters of
// re_class_letters. An operand with RE_CLASS_COMPLEMENT set selects every
// character outside the class (the upper-case escapes, such as \D).
enum {
    RE_CLASS_ALNUM = 0,   // \m
    RE_CLASS_ALPHA = 1,   // \a
    RE_CLASS_BLANK = 2,   // \b
    RE_CLASS_CNTRL = 3,   // \c
    RE_CLASS_DIGIT = 4,   // \d
    RE_CLASS_GRAPH = 5,   // \g
    RE_CLASS_LOWER = 6,   // \l
    RE_CLASS_PRINT = 7,   // \p
    RE_CLASS_PUNCT = 8,   // \n
    RE_CLASS_SPACE = 9,   // \s
    RE_CLASS_UPPER = 10,  // \u
    RE_CLASS_XDIGIT = 11, // \x
    RE_CLASS_WORD = 12,   // \w
    RE_CLASS_COUNT = 13,
};
const unsigned char RE_CLASS_COMPLEMENT = 0x80;

// "mabcdglpnsuxw": the escape letter of each class, by index.
extern const char re_class_letters[];

// True when c (not the terminator) belongs to the class operand, which may
// carry RE_CLASS_COMPLEMENT. An unknown index matches nothing.
bool re_class_member(unsigned char operand, unsigned char c);

// True for word characters: letters, digits and "_".
bool re_is_word_char(unsigned char c);

// Fills the prefilters of a compiled pattern (must_literal, start_*, end_*,
// lead_repeat) and its set bitmaps from its program.
void re_set_prefilters(regexp* re);

// Bytes of the set tables after a program of program_size bytes with sets
// bracket sets (0 without sets); at most 255 sets get a bitmap.
size_t re_set_table_bytes(int sets, int program_size);

// The set bitmaps hold at most this many sets; the others are searched
// character by character.
const int RE_MAX_SET_MAPS = 255;

// Writes "REGEXP ERROR: <message>\n" to standard error.
void re_report(const char* message);

inline unsigned char* re_operand(unsigned char* node) { return node + RE_NODE_HEADER; }
inline const unsigned char* re_operand(const unsigned char* node) { return node + RE_NODE_HEADER; }

inline int re_distance(const unsigned char* node) {
    return ((node[1] & 0x7F) << 8) | node[2];
}

// The next node of the chain, or null at its end.
inline const unsigned char* re_next(const unsigned char* node) {
    int d = re_distance(node);
    if (d == 0) return nullptr;
    return node[0] == OP_BACK ? node - d : node + d;
}
