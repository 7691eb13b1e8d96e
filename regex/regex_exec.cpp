// The search: tries the program at each hopeful starting position and runs
// it by recursive backtracking.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include <cstring>

namespace {

// One search; the compiled pattern itself is never written.
struct SEARCH {
    const regexp* re;
    const char* subject;  // start of the subject, for "^" and offsets
    const char* input;    // current position
    const char* match_end;
    int pair_count;
    MATCH_PAIR* pairs;
    const unsigned char* first_node;
    long steps;      // nodes run so far, over every starting position
    long max_steps;  // the budget
    int depth;       // nested calls of run now
    const unsigned char* lead_node;  // the repetition the program begins with, or null
    int lead_count;                  // how many characters it repeated in the last try

    int run(const unsigned char* scan);
    int repeat(const unsigned char* node) const;
    bool in_node_set(const unsigned char* node, unsigned char c) const;
    bool takes(const unsigned char* node, unsigned char c) const;
    int try_at(const char* start);

    // Writes a group mark, once, after the rest of the program has matched.
    void mark(int group, bool is_end, const char* at) {
        if (group >= pair_count) return;
        int32_t& slot = is_end ? pairs[group].end : pairs[group].start;
        if (slot == -1) slot = static_cast<int32_t>(at - subject);
    }
};

bool in_set(const unsigned char* set, unsigned char c) {
    for (; *set; set++)
        if (*set == c) return true;
    return false;
}

bool has_byte(const unsigned char* set, unsigned char c) { return (set[c >> 3] >> (c & 7)) & 1; }

// Whether c is among the characters of the set node (OP_ANY_OF or
// OP_NONE_OF): by its bitmap when the compiler made one.
bool SEARCH::in_node_set(const unsigned char* node, unsigned char c) const {
    if (re->set_slot) {
        unsigned slot = re->set_slot[node - re->program];
        if (slot) return has_byte(re->set_maps + 32 * (slot - 1), c);
    }
    return in_set(re_operand(node), c);
}

// Whether the node of one character (a literal: its first) takes c; never
// the terminator.
bool SEARCH::takes(const unsigned char* node, unsigned char c) const {
    if (c == 0) return false;
    switch (*node) {
    case OP_LITERAL:
        return *re_operand(node) == c;
    case OP_ANY:
        return true;
    case OP_ANY_OF:
        return in_node_set(node, c);
    case OP_NONE_OF:
        return !in_node_set(node, c);
    default:  // OP_CLASS
        return re_class_member(*re_operand(node), c);
    }
}

// The group that an OP_OPEN_* / OP_CLOSE_* node marks; false for any other
// opcode.
bool group_mark(int op, const unsigned char* operand, int* group, bool* is_end) {
    if (op < OP_OPEN_N || op > OP_CLOSE_N + 9) return false;
    *is_end = op >= OP_CLOSE_N;
    int base = *is_end ? OP_CLOSE_N : OP_OPEN_N;
    *group = op == base ? *operand : op - base;
    return true;
}

// How many characters from input the single-character node matches in a row.
int SEARCH::repeat(const unsigned char* node) const {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(input);
    const unsigned char* p = s;
    const unsigned char* operand = re_operand(node);
    switch (*node) {
    case OP_ANY:
        return static_cast<int>(strlen(input));
    case OP_LITERAL:
        while (*p && *p == *operand) p++;
        break;
    case OP_ANY_OF:
        while (*p && in_node_set(node, *p)) p++;
        break;
    case OP_NONE_OF:
        while (*p && !in_node_set(node, *p)) p++;
        break;
    case OP_CLASS:
        while (*p && re_class_member(*operand, *p)) p++;
        break;
    default:
        re_report("internal error: bad call of regrepeat");
        return 0;
    }
    return static_cast<int>(p - s);
}

// Leaves one level of run when it goes out of scope.
struct DEPTH_GUARD {
    int& depth;
    ~DEPTH_GUARD() { depth--; }
};

// Runs the program from scan at input: 1 when it reaches OP_END, 0 when it
// cannot, negative on a damaged program or when the search passes its step
// budget or its depth limit (RE_ERR_SEARCH_LIMIT, reported here once: every
// caller returns it at once).
int SEARCH::run(const unsigned char* scan) {
    DEPTH_GUARD guard{++depth};
    if (depth > RE_MAX_SEARCH_DEPTH) {
        re_report("search nested too deep (the subject is too long for the pattern)");
        return RE_ERR_SEARCH_LIMIT;
    }
    while (scan) {
        if (++steps > max_steps) {
            re_report("search took too many steps (the pattern backtracks too much)");
            return RE_ERR_SEARCH_LIMIT;
        }
        const unsigned char* next = re_next(scan);
        const unsigned char* operand = re_operand(scan);
        unsigned char c = static_cast<unsigned char>(*input);
        int op = *scan;
        switch (op) {
        case OP_END:
            match_end = input;
            return 1;
        case OP_LINE_START:
            if (input != subject) return 0;
            break;
        case OP_LINE_END:
            if (c != 0) return 0;
            break;
        case OP_ANY:
            if (c == 0) return 0;
            input++;
            break;
        case OP_ANY_OF:
            if (c == 0 || !in_node_set(scan, c)) return 0;
            input++;
            break;
        case OP_NONE_OF:
            if (c == 0 || in_node_set(scan, c)) return 0;
            input++;
            break;
        case OP_CLASS:
            if (!re_class_member(*operand, c)) return 0;
            input++;
            break;
        case OP_LITERAL: {
            // One pass over the literal: the subject's terminator differs
            // from every character of it.
            const char* text = reinterpret_cast<const char*>(operand);
            const char* at = input;
            while (*text && *text == *at) {
                text++;
                at++;
            }
            if (*text) return 0;
            input = at;
            break;
        }
        case OP_WORD_START:
            if (!re_is_word_char(c)) return 0;
            if (input != subject && re_is_word_char(static_cast<unsigned char>(input[-1]))) return 0;
            break;
        case OP_WORD_END:
            if (c != 0 && re_is_word_char(c)) return 0;
            break;
        case OP_NOTHING:
        case OP_BACK:
            break;
        case OP_BRANCH: {
            if (!next || *next != OP_BRANCH) {
                next = operand;  // a lone branch: no choice to make
                break;
            }
            const char* save = input;
            for (; scan && *scan == OP_BRANCH; scan = re_next(scan)) {
                int r = run(re_operand(scan));
                if (r != 0) return r;
                input = save;
            }
            return 0;
        }
        case OP_STAR:
        case OP_PLUS: {
            // Longest run first; before a node of one character (a literal:
            // its first) only counts after which a character it takes follows.
            bool one_char_next = next && (*next == OP_LITERAL || *next == OP_ANY || *next == OP_ANY_OF ||
                                          *next == OP_NONE_OF || *next == OP_CLASS);
            int min = op == OP_STAR ? 0 : 1;
            const char* save = input;
            int longest = repeat(operand);
            if (scan == lead_node) lead_count = longest;
            for (int count = longest; count >= min; count--) {
                input = save + count;
                if (!one_char_next || takes(next, static_cast<unsigned char>(*input))) {
                    int r = run(next);
                    if (r != 0) return r;
                }
            }
            input = save;
            return 0;
        }
        default: {
            int group;
            bool is_end;
            if (!group_mark(op, operand, &group, &is_end)) {
                re_report("regexp corruption");
                return RE_ERR_INTERNAL;
            }
            const char* at = input;
            int r = run(next);
            if (r == 1) mark(group, is_end, at);
            return r;
        }
        }
        scan = next;
    }
    re_report("corrupted pointers");
    return RE_ERR_INTERNAL;
}

// One try at start: 1 (pair 0 set), 0, or negative.
int SEARCH::try_at(const char* start) {
    for (int i = 0; i < pair_count; i++) pairs[i].start = pairs[i].end = -1;
    input = start;
    int r = run(first_node);
    if (r == 1 && pair_count > 0) {
        pairs[0].start = static_cast<int32_t>(start - subject);
        pairs[0].end = static_cast<int32_t>(match_end - subject);
    }
    return r;
}

}  // namespace

int regexec(const regexp* re, const char* subject, int pair_count, MATCH_PAIR* pairs) {
    return regexec_with_budget(re, subject, pair_count, pairs, RE_MAX_SEARCH_STEPS);
}

int regexec_with_budget(const regexp* re, const char* subject, int pair_count, MATCH_PAIR* pairs,
                        long max_steps) {
    if (!re || !subject) {
        re_report("NULL argument to regexec");
        return RE_ERR_INVALID_ARGUMENT;
    }
    if (re->program[0] != RE_MAGIC) {
        re_report("corrupted regexp");
        return RE_ERR_INVALID_ARGUMENT;
    }
    // A literal that every match holds, looked for in one pass; the longer
    // one when both hints have one (every required literal is a must one).
    const char* literal = re->must_length > 0 ? re->must_literal : re->required_literal;
    int32_t literal_length = re->must_length > 0 ? re->must_length : re->required_length;
    if (literal) {
        const char* found = literal_length == 1 ? strchr(subject, *literal) : strstr(subject, literal);
        if (!found) return 0;
    }

    // Where the first match can start at the earliest: when every match
    // ends at the end, its last byte must be one a match can end with, and
    // a match no longer than max_length starts that far from the end.
    const char* from = subject;
    if (re->end_filtered) {
        size_t length = strlen(subject);
        if (length == 0 || !re->end_bytes[static_cast<unsigned char>(subject[length - 1])]) return 0;
        if (re->max_length >= 0 && length > static_cast<size_t>(re->max_length))
            from = subject + (length - static_cast<size_t>(re->max_length));
    }

    // The try begins inside the top branch when it is the only one.
    const unsigned char* first = re->program + 1;
    const unsigned char* after = re_next(first);
    if (*first == OP_BRANCH && (!after || *after != OP_BRANCH)) first = re_operand(first);
    SEARCH search{re, subject, subject, subject, pairs ? pair_count : 0, pairs, first, 0, max_steps, 0,
                  re->lead_repeat ? first : nullptr, 0};
    if (search.pair_count < 0) search.pair_count = 0;

    if (re->anchored) return search.try_at(subject);

    if (re->first_char) {
        // An error at one position counts as no match there, except a
        // search past its limits, which would pass them again at the next.
        char c = static_cast<char>(re->first_char);
        for (const char* s = strchr(from, c); s; s = strchr(s + 1, c)) {
            int r = search.try_at(s);
            if (r == 1 || r == RE_ERR_SEARCH_LIMIT) return r;
        }
        return 0;
    }

    // Only where a match can start: at a byte of the start set (the
    // terminator for the end), or at offset 0 after a "^". After a failed
    // try of a program that begins with a repetition, a start inside the
    // run it repeated would try the same ends again: they are passed over.
    const char* s = from;
    if (re->start_filtered && re->start_at_zero && s == subject) {
        int r = search.try_at(s);
        if (r != 0 || *s == '\0') return r;
        s++;
    }
    for (;; s++) {
        if (re->start_filtered) {
            const unsigned char* table = re->start_bytes;
            unsigned char c;
            while (c = static_cast<unsigned char>(*s), !table[c] && c != 0) s++;
            if (!table[c]) return 0;  // the end, where no match starts
        }
        search.lead_count = 0;
        int r = search.try_at(s);
        if (r != 0) return r;
        if (*s == '\0') return 0;
        s += search.lead_count;
        if (*s == '\0') return 0;
    }
}

int re_nsubexp(const regexp* re) {
    if (!re) {
        re_report("NULL argument to re_nsubexp");
        return RE_ERR_INVALID_ARGUMENT;
    }
    if (re->program[0] != RE_MAGIC) {
        re_report("corrupted regexp");
        return RE_ERR_INVALID_ARGUMENT;
    }
    return re->group_count;
}
