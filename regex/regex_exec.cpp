// The search: tries the program at each hopeful starting position and runs
// it by recursive backtracking.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include <cstring>

namespace {

// One search; the compiled pattern itself is never written.
struct SEARCH {
    const char* subject;  // start of the subject, for "^" and offsets
    const char* input;    // current position
    const char* match_end;
    int pair_count;
    MATCH_PAIR* pairs;
    const unsigned char* first_node;
    long steps;      // nodes run so far, over every starting position
    long max_steps;  // the budget
    int depth;       // nested calls of run now

    int run(const unsigned char* scan);
    int repeat(const unsigned char* node) const;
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
        while (*p && in_set(operand, *p)) p++;
        break;
    case OP_NONE_OF:
        while (*p && !in_set(operand, *p)) p++;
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
            if (c == 0 || !in_set(operand, c)) return 0;
            input++;
            break;
        case OP_NONE_OF:
            if (c == 0 || in_set(operand, c)) return 0;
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
            // Longest run first; before a literal only counts after which
            // its first character follows.
            char next_char = (next && *next == OP_LITERAL) ? static_cast<char>(*re_operand(next)) : 0;
            int min = op == OP_STAR ? 0 : 1;
            const char* save = input;
            for (int count = repeat(operand); count >= min; count--) {
                input = save + count;
                if (next_char == 0 || *input == next_char) {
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
    if (re->required_literal) {
        const char* found = re->required_length == 1 ? strchr(subject, *re->required_literal)
                                                      : strstr(subject, re->required_literal);
        if (!found) return 0;
    }

    SEARCH search{subject, subject, subject, pairs ? pair_count : 0, pairs, re->program + 1, 0, max_steps, 0};
    if (search.pair_count < 0) search.pair_count = 0;

    if (re->anchored) return search.try_at(subject);

    if (re->first_char) {
        // An error at one position counts as no match there, except a
        // search past its limits, which would pass them again at the next.
        char c = static_cast<char>(re->first_char);
        for (const char* s = strchr(subject, c); s; s = strchr(s + 1, c)) {
            int r = search.try_at(s);
            if (r == 1 || r == RE_ERR_SEARCH_LIMIT) return r;
        }
        return 0;
    }

    for (const char* s = subject;; s++) {
        int r = search.try_at(s);
        if (r != 0) return r;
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
