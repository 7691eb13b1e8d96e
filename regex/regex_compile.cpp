// The pattern compiler: two passes over the pattern, the first counting the
// bytes of the program, the second writing it into one allocation of exactly
// that size; then the search hints.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include "common/strings.h"

#include <cstdlib>
#include <cstring>

namespace {

const char META[] = "^$.[()|?+*\\";

// What a parsed piece can tell its callers.
enum {
    WORST = 0,      // nothing known
    HAS_WIDTH = 1,  // never matches the empty string
    SIMPLE = 2,     // a single-character node, fit for OP_STAR / OP_PLUS
    SP_START = 4,   // starts with a "*" or "+" piece
};

const long FAILED = -1;

bool is_quantifier(char c) { return c == '*' || c == '+' || c == '?'; }

// One pass over the pattern. With code == null the pass only counts bytes;
// node positions are then meaningless and nothing is linked.
struct COMPILER {
    const char* parse;
    unsigned char* code;
    long size;
    int group_counter;
    int error;
    const char* message;  // the first failure's words
    int set_count;        // bracket sets parsed

    long fail(const char* text, int code_value) {
        message = text;
        error = code_value;
        return FAILED;
    }

    long node(int op) {
        long at = size;
        if (code) {
            code[at] = static_cast<unsigned char>(op);
            code[at + 1] = 0;
            code[at + 2] = 0;
        }
        size += RE_NODE_HEADER;
        return at;
    }

    void byte(int b) {
        if (code) code[size] = static_cast<unsigned char>(b);
        size++;
    }

    // Puts a node of op in front of the operand that starts at at.
    void insert(int op, long at) {
        if (code) {
            memmove(code + at + RE_NODE_HEADER, code + at, static_cast<size_t>(size - at));
            code[at] = static_cast<unsigned char>(op);
            code[at + 1] = 0;
            code[at + 2] = 0;
        }
        size += RE_NODE_HEADER;
    }

    // Points the last node of the chain that starts at p to val.
    void tail(long p, long val) {
        if (!code) return;
        const unsigned char* scan = code + p;
        for (const unsigned char* n = re_next(scan); n; n = re_next(scan)) scan = n;
        long at = scan - code;
        long distance = code[at] == OP_BACK ? at - val : val - at;
        code[at + 1] = static_cast<unsigned char>((distance >> 8) & 0x7F);
        code[at + 2] = static_cast<unsigned char>(distance & 0xFF);
    }

    // tail() on the operand of a branch node; other nodes are left alone.
    void operand_tail(long p, long val) {
        if (!code || code[p] != OP_BRANCH) return;
        tail(p + RE_NODE_HEADER, val);
    }

    long expression(bool paren, int* flags);
    long branch(int* flags);
    long piece(int* flags);
    long atom(int* flags);
    long bracket(int* flags);
    long escape(int* flags);
    long literal(int* flags);
};

// A pattern or a parenthesised group: branches separated by "|".
long COMPILER::expression(bool paren, int* flags) {
    *flags = HAS_WIDTH;
    long ret = FAILED;
    int group = 0;
    if (paren) {
        if (group_counter > RE_MAX_GROUPS) return fail("Too many ()", RE_ERR_INTERNAL);
        group = group_counter++;
        if (group <= 9) {
            ret = node(OP_OPEN_1 + group - 1);
        } else {
            ret = node(OP_OPEN_N);
            byte(group);
        }
    }

    int branch_flags;
    long br = branch(&branch_flags);
    if (br == FAILED) return FAILED;
    if (ret != FAILED) tail(ret, br);
    else ret = br;
    if (!(branch_flags & HAS_WIDTH)) *flags &= ~HAS_WIDTH;
    *flags |= branch_flags & SP_START;

    while (*parse == '|') {
        parse++;
        br = branch(&branch_flags);
        if (br == FAILED) return FAILED;
        tail(ret, br);
        if (!(branch_flags & HAS_WIDTH)) *flags &= ~HAS_WIDTH;
        *flags |= branch_flags & SP_START;
    }

    long ender;
    if (!paren) {
        ender = node(OP_END);
    } else if (group <= 9) {
        ender = node(OP_CLOSE_1 + group - 1);
    } else {
        ender = node(OP_CLOSE_N);
        byte(group);
    }
    tail(ret, ender);
    if (code) {
        // Each alternative continues after the group.
        for (const unsigned char* b = code + ret; b; b = re_next(b)) operand_tail(b - code, ender);
    }

    if (paren) {
        if (*parse != ')') return fail("unterminated ()", RE_ERR_PARENTHESES);
        parse++;
    } else if (*parse != '\0') {
        if (*parse == ')') return fail("unmatched ()", RE_ERR_PARENTHESES);
        return fail("internal error: junk on end", RE_ERR_INTERNAL);
    }
    return ret;
}

// One alternative: a sequence of pieces, or OP_NOTHING when empty.
long COMPILER::branch(int* flags) {
    *flags = WORST;
    long ret = node(OP_BRANCH);
    long chain = FAILED;
    while (*parse != '\0' && *parse != '|' && *parse != ')') {
        int piece_flags;
        long latest = piece(&piece_flags);
        if (latest == FAILED) return FAILED;
        *flags |= piece_flags & HAS_WIDTH;
        if (chain == FAILED) *flags |= piece_flags & SP_START;
        else tail(chain, latest);
        chain = latest;
    }
    if (chain == FAILED) node(OP_NOTHING);
    return ret;
}

// An atom with its optional quantifier.
long COMPILER::piece(int* flags) {
    int atom_flags;
    long ret = atom(&atom_flags);
    if (ret == FAILED) return FAILED;

    char op = *parse;
    if (!is_quantifier(op)) {
        *flags = atom_flags;
        return ret;
    }
    if (!(atom_flags & HAS_WIDTH) && op != '?')
        return fail("*+ operand could be empty", RE_ERR_QUANTIFIER);
    *flags = op == '*' ? (WORST | SP_START) : op == '+' ? (HAS_WIDTH | SP_START) : WORST;

    if (op == '*' && (atom_flags & SIMPLE)) {
        insert(OP_STAR, ret);
    } else if (op == '*') {
        // BRANCH(operand, BACK to the branch), BRANCH(NOTHING)
        insert(OP_BRANCH, ret);
        operand_tail(ret, node(OP_BACK));
        operand_tail(ret, ret);
        tail(ret, node(OP_BRANCH));
        tail(ret, node(OP_NOTHING));
    } else if (op == '+' && (atom_flags & SIMPLE)) {
        insert(OP_PLUS, ret);
    } else if (op == '+') {
        // operand, BRANCH(BACK to the operand), BRANCH(NOTHING)
        long next = node(OP_BRANCH);
        tail(ret, next);
        tail(node(OP_BACK), ret);
        tail(next, node(OP_BRANCH));
        tail(ret, node(OP_NOTHING));
    } else {
        // BRANCH(operand), BRANCH(NOTHING)
        insert(OP_BRANCH, ret);
        tail(ret, node(OP_BRANCH));
        long next = node(OP_NOTHING);
        tail(ret, next);
        operand_tail(ret, next);
    }
    parse++;
    if (is_quantifier(*parse)) return fail("nested *?+", RE_ERR_QUANTIFIER);
    return ret;
}

long COMPILER::atom(int* flags) {
    *flags = WORST;
    switch (*parse) {
    case '^':
        parse++;
        return node(OP_LINE_START);
    case '$':
        parse++;
        return node(OP_LINE_END);
    case '.':
        parse++;
        *flags |= HAS_WIDTH | SIMPLE;
        return node(OP_ANY);
    case '[':
        parse++;
        return bracket(flags);
    case '(': {
        parse++;
        int inner;
        long ret = expression(true, &inner);
        if (ret == FAILED) return FAILED;
        *flags |= inner & (HAS_WIDTH | SP_START);
        return ret;
    }
    case '\0':
    case '|':
    case ')':
        return fail("internal error: \\0|) unexpected", RE_ERR_INTERNAL);
    case '?':
    case '+':
    case '*':
        return fail("?+* follows nothing", RE_ERR_QUANTIFIER);
    case '\\':
        parse++;
        return escape(flags);
    default:
        return literal(flags);
    }
}

// After "[": the members up to "]".
long COMPILER::bracket(int* flags) {
    long ret;
    set_count++;
    if (*parse == '^') {
        ret = node(OP_NONE_OF);
        parse++;
    } else {
        ret = node(OP_ANY_OF);
    }
    if (*parse == ']' || *parse == '-') byte(*parse++);
    while (*parse != '\0' && *parse != ']') {
        if (*parse != '-') {
            byte(*parse++);
            continue;
        }
        parse++;
        if (*parse == ']' || *parse == '\0') {
            byte('-');
            continue;
        }
        int from = static_cast<unsigned char>(parse[-2]) + 1;
        int to = static_cast<unsigned char>(parse[0]);
        if (from > to + 1) return fail("invalid [] range", RE_ERR_RANGE);
        for (; from <= to; from++) byte(from);
        parse++;
    }
    byte(0);
    if (*parse != ']') return fail("unmatched []", RE_ERR_BRACKETS);
    parse++;
    *flags |= HAS_WIDTH | SIMPLE;
    return ret;
}

// After a backslash: a class, a word edge, or the character itself.
long COMPILER::escape(int* flags) {
    char c = *parse;
    if (c == '\0') return fail("trailing \\", RE_ERR_ESCAPE);
    parse++;
    if (c == '<') return node(OP_WORD_START);
    if (c == '>') return node(OP_WORD_END);
    bool upper = c >= 'A' && c <= 'Z';
    char lower = upper ? static_cast<char>(c - 'A' + 'a') : c;
    const char* letter = (lower >= 'a' && lower <= 'z') ? strchr(re_class_letters, lower) : nullptr;
    *flags |= HAS_WIDTH | SIMPLE;
    if (letter) {
        long ret = node(OP_CLASS);
        int index = static_cast<int>(letter - re_class_letters);
        byte(upper ? (index | RE_CLASS_COMPLEMENT) : index);
        return ret;
    }
    long ret = node(OP_LITERAL);
    byte(c);
    byte(0);
    return ret;
}

// A run of ordinary characters. Before a quantifier the run keeps its last
// character back, so that the quantifier applies to that character alone.
long COMPILER::literal(int* flags) {
    size_t len = strcspn(parse, META);
    if (len == 0) return fail("internal error: strcspn 0", RE_ERR_INTERNAL);
    if (len > 1 && is_quantifier(parse[len])) len--;
    *flags |= HAS_WIDTH;
    if (len == 1) *flags |= SIMPLE;
    long ret = node(OP_LITERAL);
    for (size_t i = 0; i < len; i++) byte(*parse++);
    byte(0);
    return ret;
}

// Search hints, taken from a program whose top level has one branch.
void set_hints(regexp* re, int flags) {
    const unsigned char* top = re->program + 1;
    const unsigned char* after = re_next(top);
    if (!after || *after != OP_END) return;
    const unsigned char* scan = re_operand(top);
    if (*scan == OP_LITERAL) re->first_char = *re_operand(scan);
    else if (*scan == OP_LINE_START) re->anchored = 1;
    if (!(flags & SP_START)) return;
    const char* longest = nullptr;
    size_t longest_len = 0;
    for (; scan; scan = re_next(scan)) {
        if (*scan != OP_LITERAL) continue;
        const char* text = reinterpret_cast<const char*>(re_operand(scan));
        size_t len = strlen(text);
        if (len >= longest_len) {
            longest = text;
            longest_len = len;
        }
    }
    re->required_literal = longest;
    re->required_length = static_cast<int32_t>(longest_len);
}

}  // namespace

namespace {

// Compiles pattern; on failure *message says why in the engine's words.
int compile(regexp** out, const char* pattern, const char** message) {
    *message = nullptr;
    if (!out) {
        *message = "Invalid out regexp pointer";
        return RE_ERR_INVALID_ARGUMENT;
    }
    if (!pattern) {
        *message = "Invalid expression";
        return RE_ERR_INVALID_ARGUMENT;
    }

    int flags;
    COMPILER sizing{pattern, nullptr, 0, 1, 0, nullptr, 0};
    sizing.byte(RE_MAGIC);
    if (sizing.expression(false, &flags) == FAILED) {
        *message = sizing.message;
        return sizing.error;
    }
    if (sizing.size > RE_MAX_PROGRAM) {
        *message = "regexp too big";
        return RE_ERR_TOO_BIG;
    }

    // The record, the program, and the search's tables of the bracket sets
    // (a slot number for each program byte, then one bitmap a set).
    size_t table_bytes = re_set_table_bytes(sizing.set_count, static_cast<int>(sizing.size));
    regexp* re = static_cast<regexp*>(malloc(sizeof(regexp) + static_cast<size_t>(sizing.size) + table_bytes));
    if (!re) {
        *message = "out of space";
        return RE_ERR_OUT_OF_MEMORY;
    }
    re->group_count = 0;
    re->first_char = 0;
    re->anchored = 0;
    re->required_literal = nullptr;
    re->required_length = 0;
    re->program_size = static_cast<int32_t>(sizing.size);
    re->program = reinterpret_cast<unsigned char*>(re + 1);
    re->set_slot = table_bytes ? re->program + sizing.size : nullptr;
    re->set_maps = table_bytes ? re->set_slot + sizing.size : nullptr;

    COMPILER writing{pattern, re->program, 0, 1, 0, nullptr, 0};
    writing.byte(RE_MAGIC);
    if (writing.expression(false, &flags) == FAILED || writing.size != sizing.size) {
        *message = writing.error == 0 ? "internal error: junk on end" : writing.message;
        free(re);
        return RE_ERR_INTERNAL;
    }
    set_hints(re, flags);
    re_set_prefilters(re);
    re->group_count = writing.group_counter;
    *out = re;
    return 0;
}

}  // namespace

int re_comp_w(regexp** out, const char* pattern) {
    const char* message;
    int result = compile(out, pattern, &message);
    if (result && message) re_report(message);
    return result;
}

int re_compile_quietly(regexp** out, const char* pattern, char* message, size_t size) {
    const char* why;
    int result = compile(out, pattern, &why);
    if (message && size > 0) copy_truncated(message, result && why ? why : "", size);
    return result;
}

void re_free(regexp* re) {
    free(re);
}
