// The pattern engine: a small backtracking regular-expression engine that
// compiles a pattern once into a byte program and searches subjects with it.
// Subjects and patterns are zero-terminated byte strings; there are no lines,
// no case folding and no multi-byte characters.
//
// Syntax: branches separated by "|", pieces with "*", "+" or "?" (greedy),
// "^" and "$" (start and end of the subject, anywhere in the pattern), ".",
// bracket sets "[...]" and "[^...]" (no escapes inside), groups "(...)",
// and escapes: \m \a \b \c \d \g \l \p \n \s \u \x \w select the classes
// alnum, alpha, blank, cntrl, digit, graph, lower, print, punct, space,
// upper, xdigit and word ("_" included); the upper-case letter selects the
// complement (\D: not a digit). Classes are ASCII only: bytes 128-255 are in
// no class, so only complements match them. \< and \> are word edges; a
// backslash before anything else is that character.
//
// Every failure writes "REGEXP ERROR: <message>\n" to standard error when it
// is detected and returns a negative code (see the RE_ERR_* values). A
// compiled pattern is never changed by a search, so any number of threads
// may search with one compiled pattern at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    RE_ERR_INVALID_ARGUMENT = -1,
    RE_ERR_TOO_BIG = -2,
    RE_ERR_OUT_OF_MEMORY = -3,
    RE_ERR_PARENTHESES = -4,
    RE_ERR_RANGE = -5,
    RE_ERR_BRACKETS = -6,
    RE_ERR_QUANTIFIER = -7,
    RE_ERR_ESCAPE = -8,
    RE_ERR_SEARCH_LIMIT = -10,  // a search passed its step budget or depth limit
    RE_ERR_INTERNAL = -99,
};

// A search runs at most this many program nodes, over all its starting
// positions: a pattern that backtracks exponentially (such as "(a|.)*\s")
// fails in milliseconds instead of running for ever. File names need a few
// thousand.
const long RE_MAX_SEARCH_STEPS = 1000000;
// The search recurses a few levels for each subject character that a loop
// consumes (about 80 bytes a level in an optimised build, 250 under the
// sanitizers): this bound keeps it well within a 1 MiB thread stack, and a
// 255-byte file name well within the bound.
const int RE_MAX_SEARCH_DEPTH = 5000;

// The magic byte that opens every program.
const unsigned char RE_MAGIC = 0x9C;

// Longest program, magic byte included, so that every distance fits in 15 bits.
const int RE_MAX_PROGRAM = 32766;

// Room for the literal that every match of a pattern holds, terminator
// included; a longer one is kept by its start.
const int RE_MUST_LITERAL_SIZE = 64;

// A compiled pattern: one allocation made by re_comp_w, holding the record
// and its program. Released with re_free.
struct regexp {
    int32_t group_count;           // parenthesised groups + 1 (group 0 = whole match)
    unsigned char first_char;      // when not 0, every match starts with it
    unsigned char anchored;        // 1: a match can start only at offset 0
    const char* required_literal;  // into program: a literal every match holds, or null
    int32_t required_length;       // its length
    int32_t program_size;          // bytes of program, magic byte included
    unsigned char* program;        // points just after the record, same allocation
    // Prefilters, taken at compile time from the whole program: a search
    // skips with them only what cannot match, so results stay those of a
    // search without them.
    char must_literal[RE_MUST_LITERAL_SIZE];  // the longest literal every match holds
    int32_t must_length;           // its length; 0: none
    unsigned char start_filtered;  // 1: a match starts only at a byte c with start_bytes[c]
                                   // set (byte 0: the end of the subject), or at offset 0
                                   // when start_at_zero
    unsigned char start_at_zero;   // 1: a match may start at offset 0 whatever the byte ("^")
    unsigned char start_bytes[256];// 1 or 0 by byte
    unsigned char end_filtered;    // 1: every match ends at the subject's end, and the
                                   // subject's last byte c has end_bytes[c] set
    unsigned char end_bytes[256];  // 1 or 0 by byte
    int32_t max_length;            // the longest match, in bytes; -1 when unbounded
    unsigned char lead_repeat;     // 1: the program begins with a "*" or "+" of one character
    // Bracket sets as bitmaps, in the same allocation: set_slot[offset] is
    // 1..255 for the set node at that program offset (its bitmap is
    // set_maps + 32 * (slot - 1)), 0 for any other; null without sets.
    unsigned char* set_slot;
    unsigned char* set_maps;
};

// Where group n matched: byte offsets from the subject's start, -1 when unset.
struct MATCH_PAIR {
    int32_t start;
    int32_t end;
};

// Compiles pattern. On success stores a new compiled pattern in *out and
// returns 0; on failure returns a negative code and leaves *out untouched.
// A pattern may hold up to 255 groups ("Too many ()" beyond, since the
// program carries a group number in one byte).
int re_comp_w(regexp** out, const char* pattern);

// Searches subject for the first (leftmost) match. pairs (pair_count of
// them, may be null) receive group n in pairs[n]; groups that took no part
// stay (-1, -1). Returns 1 on a match, 0 on none, negative on error:
// RE_ERR_SEARCH_LIMIT when the search passed RE_MAX_SEARCH_STEPS or
// RE_MAX_SEARCH_DEPTH, so that whether the pattern matches is not known.
int regexec(const regexp* re, const char* subject, int pair_count, MATCH_PAIR* pairs);
// The same with a budget of max_steps instead of RE_MAX_SEARCH_STEPS. A
// search that ends within a smaller budget ends the same way with any
// larger one (tests and fuzzing use small budgets to stay fast).
int regexec_with_budget(const regexp* re, const char* subject, int pair_count, MATCH_PAIR* pairs,
                        long max_steps);

// The compiled pattern's group_count, or -1.
int re_nsubexp(const regexp* re);

// Searches subject and builds the template with the match filled in: "&" is
// the whole match, "\0".."\9" a group, "\\" and "\&" the characters
// themselves, anything else is copied. Returns 1 and a new string in *out
// (release it with free), 0 when there is no match (nothing allocated), or a
// negative code.
int regsub(const regexp* re, const char* subject, const char* template_text, char** out);

// Searches subject, filling the ten pairs, and returns the size the
// substituted result needs (its length + 1); or the search's 0 or negative
// result.
int regsub_length(const regexp* re, const char* subject, const char* template_text,
                  MATCH_PAIR pairs[10]);

// Writes the substituted result into dest, which must hold the size that
// regsub_length returned for the same pairs. Returns 1, -1 for a missing
// argument, or -99 when a pair lies outside the subject.
int regsub_into(const char* subject, const char* template_text, const MATCH_PAIR pairs[10],
                char* dest);

// Copies the text of code into buffer, cut to size - 1 bytes and terminated
// (nothing is written when size is 0). re is not used. Returns the length of
// the whole text.
size_t re_error_text(int code, const regexp* re, char* buffer, size_t size);

// Releases a compiled pattern; null is allowed.
void re_free(regexp* re);

// re_comp_w without a word on standard error, for a caller that shows the
// failure itself: the message re_comp_w would print after "REGEXP ERROR: "
// goes into message (size bytes, cut and terminated; "" on success).
int re_compile_quietly(regexp** out, const char* pattern, char* message, size_t size);
