// The search's prefilters, read from a compiled program: the bytes a match
// can start with (classes and alternatives included), the longest literal
// that every match contains, the bytes a match that must end at the
// subject's end can end with, and whether the program begins with a
// repetition. They only let the search skip what cannot match, so results
// are those of a search without them. Also the bitmaps of bracket sets.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void add_byte(unsigned char* set, int c) { set[c >> 3] |= static_cast<unsigned char>(1u << (c & 7)); }

// The bytes that the single-character node at node can match.
bool add_first_bytes(const unsigned char* node, unsigned char* set) {
    const unsigned char* operand = re_operand(node);
    switch (*node) {
    case OP_ANY:
        for (int c = 1; c < 256; c++) add_byte(set, c);
        return true;
    case OP_LITERAL:
        add_byte(set, *operand);
        return true;
    case OP_ANY_OF:
        for (; *operand; operand++) add_byte(set, *operand);
        return true;
    case OP_NONE_OF:
        for (int c = 1; c < 256; c++)
            if (!strchr(reinterpret_cast<const char*>(operand), c)) add_byte(set, c);
        return true;
    case OP_CLASS:
        for (int c = 1; c < 256; c++)
            if (re_class_member(*operand, static_cast<unsigned char>(c))) add_byte(set, c);
        return true;
    default:
        return false;
    }
}

// Follows every path of nodes that consume nothing from the program's first
// node, collecting the first byte of each node that consumes (the end of
// the subject as byte 0, for "$"). False when no filter can be had: a path
// reaches the end of the program without consuming (the pattern matches
// the empty string anywhere), or the program is damaged.
bool collect_start_bytes(const regexp* re, unsigned char* set, bool* at_zero) {
    const unsigned char* program = re->program;
    std::vector<char> seen(static_cast<size_t>(re->program_size), 0);
    std::vector<const unsigned char*> todo{program + 1};
    *at_zero = false;
    while (!todo.empty()) {
        const unsigned char* scan = todo.back();
        todo.pop_back();
        if (!scan || scan <= program || scan + RE_NODE_HEADER > program + re->program_size) return false;
        size_t at = static_cast<size_t>(scan - program);
        if (seen[at]) continue;
        seen[at] = 1;
        const unsigned char* next = re_next(scan);
        switch (*scan) {
        case OP_END:
            return false;
        case OP_LINE_START:
            *at_zero = true;  // whatever follows, only at offset 0
            break;
        case OP_LINE_END:
            add_byte(set, 0);
            break;
        case OP_STAR:
            if (!add_first_bytes(re_operand(scan), set)) return false;
            todo.push_back(next);
            break;
        case OP_PLUS:
            if (!add_first_bytes(re_operand(scan), set)) return false;
            break;
        case OP_BRANCH:
            if (!next || *next != OP_BRANCH) {
                todo.push_back(re_operand(scan));
                break;
            }
            for (const unsigned char* b = scan; b && *b == OP_BRANCH; b = re_next(b)) todo.push_back(re_operand(b));
            break;
        case OP_ANY:
        case OP_ANY_OF:
        case OP_NONE_OF:
        case OP_CLASS:
        case OP_LITERAL:
            add_first_bytes(scan, set);
            break;
        default:
            // Word edges, group marks, OP_NOTHING and OP_BACK consume nothing.
            if (*scan == OP_WORD_START || *scan == OP_WORD_END || *scan == OP_NOTHING || *scan == OP_BACK ||
                (*scan >= OP_OPEN_N && *scan <= OP_CLOSE_N + 9)) {
                todo.push_back(next);
                break;
            }
            return false;
        }
    }
    return true;
}

// Appends one character to the literal run being gathered; a run longer
// than the record holds keeps its start, which every match holds as well.
struct LITERAL_RUN {
    char text[RE_MUST_LITERAL_SIZE];
    size_t length;
    char best[RE_MUST_LITERAL_SIZE];
    size_t best_length;

    void add(char c) {
        if (length + 1 < sizeof text) text[length++] = c;
    }
    // Ends the run: the longest so far is kept (the first of equal ones).
    void end() {
        if (length > best_length) {
            memcpy(best, text, length);
            best_length = length;
        }
        length = 0;
    }
};

// The longest literal that every match holds: the characters of the nodes
// on the path that every match takes (the top chain, entering groups
// without alternatives), joined where nothing but empty nodes stands
// between them. Alternatives and loops, which a match may skip, end a run;
// a "+" of one character holds that character once.
void find_must_literal(regexp* re) {
    LITERAL_RUN run{};
    const unsigned char* scan = re->program + 1;
    for (int guard = 0; scan && guard < re->program_size; guard++) {
        const unsigned char* next = re_next(scan);
        const unsigned char* operand = re_operand(scan);
        switch (*scan) {
        case OP_END:
        case OP_BACK:
            next = nullptr;
            break;
        case OP_LITERAL:
            for (; *operand; operand++) run.add(static_cast<char>(*operand));
            break;
        case OP_PLUS:
            if (*operand == OP_LITERAL) {
                // "xa+y" holds "xa" and "ay".
                char c = static_cast<char>(*re_operand(operand));
                run.add(c);
                run.end();
                run.add(c);
            } else {
                run.end();
            }
            break;
        case OP_BRANCH:
            if (!next || *next != OP_BRANCH) {
                next = operand;
                break;
            }
            run.end();
            // Every alternative ends where the last branch of the chain leads.
            while (next && *next == OP_BRANCH) {
                scan = next;
                next = re_next(scan);
            }
            break;
        case OP_LINE_START:
        case OP_LINE_END:
        case OP_WORD_START:
        case OP_WORD_END:
        case OP_NOTHING:
            break;
        default:
            if (*scan >= OP_OPEN_N && *scan <= OP_CLOSE_N + 9) break;  // group marks
            run.end();  // one character of a set or class, or a repetition
            break;
        }
        scan = next;
    }
    run.end();
    memcpy(re->must_literal, run.best, run.best_length);
    re->must_literal[run.best_length] = 0;
    re->must_length = static_cast<int32_t>(run.best_length);
}

// Every node that a match can reach, with the edges between them (the
// operand of a "*" or "+" is no node of its own here), for the walk back
// from the end of the program.
struct PROGRAM_GRAPH {
    const regexp* re;
    std::vector<int> nodes;  // offsets of the nodes reached
    std::vector<int> from;   // edges: from[i] -> to[i]
    std::vector<int> to;
    std::vector<int> first_in;  // by offset: its incoming edges are in_edges[first_in[o] .. first_in[o + 1])
    std::vector<int> in_edges;  // predecessor offsets

    bool valid(const unsigned char* node) const {
        return node && node > re->program && node + RE_NODE_HEADER <= re->program + re->program_size;
    }
    int offset(const unsigned char* node) const { return static_cast<int>(node - re->program); }

    // False for a damaged program.
    bool build() {
        std::vector<char> seen(static_cast<size_t>(re->program_size), 0);
        std::vector<const unsigned char*> todo{re->program + 1};
        while (!todo.empty()) {
            const unsigned char* node = todo.back();
            todo.pop_back();
            if (!valid(node)) return false;
            if (seen[static_cast<size_t>(offset(node))]) continue;
            seen[static_cast<size_t>(offset(node))] = 1;
            nodes.push_back(offset(node));
            const unsigned char* next = re_next(node);
            auto edge = [&](const unsigned char* target) {
                from.push_back(offset(node));
                to.push_back(static_cast<int>(target - re->program));
                todo.push_back(target);
            };
            if (*node == OP_END) continue;
            if (!next && *node != OP_BRANCH) return false;
            if (*node == OP_BRANCH && next && *next == OP_BRANCH) {
                for (const unsigned char* b = node; b && *b == OP_BRANCH; b = re_next(b)) edge(re_operand(b));
            } else if (*node == OP_BRANCH) {
                edge(re_operand(node));
            } else {
                edge(next);
            }
        }
        for (int t : to)
            if (t <= 0 || t >= re->program_size) return false;
        group_edges(to, from, first_in, in_edges);
        return true;
    }

    // The edges grouped by key: the values of key k are
    // values[first[k] .. first[k + 1]).
    void group_edges(const std::vector<int>& keys, const std::vector<int>& values, std::vector<int>& first,
                     std::vector<int>& grouped) const {
        first.assign(static_cast<size_t>(re->program_size) + 1, 0);
        for (int k : keys) first[static_cast<size_t>(k) + 1]++;
        for (size_t i = 1; i < first.size(); i++) first[i] += first[i - 1];
        grouped.assign(keys.size(), 0);
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (size_t i = 0; i < keys.size(); i++) grouped[static_cast<size_t>(fill[static_cast<size_t>(keys[i])]++)] = values[i];
    }
};

bool consumes_nothing(int op) {
    return op == OP_BRANCH || op == OP_NOTHING || op == OP_BACK || op == OP_WORD_START || op == OP_WORD_END ||
           (op >= OP_OPEN_N && op <= OP_CLOSE_N + 9);
}

// The bytes a match can end with when every match ends at the subject's
// end: walking back from the end of the program, every path meets "$"
// before any node that consumes, and before "$" a node that consumes
// before the start of the program. False when that does not hold.
bool collect_end_bytes(const PROGRAM_GRAPH& g, unsigned char* set) {
    const unsigned char* program = g.re->program;
    int end = -1;
    for (int o : g.nodes)
        if (program[o] == OP_END) end = o;
    if (end < 0) return false;
    std::vector<char> seen(static_cast<size_t>(g.re->program_size), 0);
    // Back from the end: only nodes that consume nothing, up to each "$".
    std::vector<int> todo{end}, dollars;
    while (!todo.empty()) {
        int o = todo.back();
        todo.pop_back();
        if (seen[static_cast<size_t>(o)]) continue;
        seen[static_cast<size_t>(o)] = 1;
        int op = program[o];
        if (op == OP_LINE_END) {
            dollars.push_back(o);
            continue;
        }
        if (op != OP_END && !consumes_nothing(op)) return false;
        if (o == 1) return false;  // the program's start: a match without "$"
        for (int i = g.first_in[static_cast<size_t>(o)]; i < g.first_in[static_cast<size_t>(o) + 1]; i++)
            todo.push_back(g.in_edges[static_cast<size_t>(i)]);
    }
    // Back from each "$" to the nodes that consume the match's last byte.
    std::fill(seen.begin(), seen.end(), 0);
    todo = dollars;
    while (!todo.empty()) {
        int o = todo.back();
        todo.pop_back();
        if (seen[static_cast<size_t>(o)]) continue;
        seen[static_cast<size_t>(o)] = 1;
        const unsigned char* node = program + o;
        bool go_on = true;
        switch (*node) {
        case OP_LITERAL: {
            const unsigned char* text = re_operand(node);
            add_byte(set, text[strlen(reinterpret_cast<const char*>(text)) - 1]);
            go_on = false;
            break;
        }
        case OP_PLUS:
            if (!add_first_bytes(re_operand(node), set)) return false;
            go_on = false;
            break;
        case OP_STAR:
            if (!add_first_bytes(re_operand(node), set)) return false;
            break;  // and what comes before it, for no repetition
        case OP_LINE_START:
            return false;  // "^$": the empty subject
        default:
            if (add_first_bytes(node, set)) {
                go_on = false;
            } else if (*node != OP_LINE_END && !consumes_nothing(*node)) {
                return false;
            }
            break;
        }
        if (!go_on) continue;
        if (o == 1) return false;  // an empty match at the end
        for (int i = g.first_in[static_cast<size_t>(o)]; i < g.first_in[static_cast<size_t>(o) + 1]; i++)
            todo.push_back(g.in_edges[static_cast<size_t>(i)]);
    }
    return true;
}

// The bytes a node consumes at most: -1 for a repetition.
int node_width(const unsigned char* node) {
    switch (*node) {
    case OP_LITERAL:
        return static_cast<int>(strlen(reinterpret_cast<const char*>(re_operand(node))));
    case OP_ANY:
    case OP_ANY_OF:
    case OP_NONE_OF:
    case OP_CLASS:
        return 1;
    case OP_STAR:
    case OP_PLUS:
        return -1;
    default:
        return 0;
    }
}

// The longest match: the longest path from the program's start to its end,
// or -1 when a loop or a repetition lies on some path.
int longest_match(const PROGRAM_GRAPH& g) {
    const unsigned char* program = g.re->program;
    size_t size = static_cast<size_t>(g.re->program_size);
    // Successors by offset, and the order in which every node comes after
    // all of its predecessors (none when the graph has a cycle).
    std::vector<int> first_out, out;
    g.group_edges(g.from, g.to, first_out, out);
    std::vector<int> waiting(size, 0), order, ready{1};
    for (int t : g.to) waiting[static_cast<size_t>(t)]++;
    if (waiting[1] != 0) return -1;
    while (!ready.empty()) {
        int o = ready.back();
        ready.pop_back();
        order.push_back(o);
        for (int i = first_out[static_cast<size_t>(o)]; i < first_out[static_cast<size_t>(o) + 1]; i++)
            if (--waiting[static_cast<size_t>(out[static_cast<size_t>(i)])] == 0) ready.push_back(out[static_cast<size_t>(i)]);
    }
    if (order.size() != g.nodes.size()) return -1;
    std::vector<int> longest(size, -1);  // from a node to the end; -1: no way to the end
    for (size_t k = order.size(); k-- > 0;) {
        int o = order[k];
        int width = node_width(program + o);
        int best = program[o] == OP_END ? 0 : -1;
        for (int i = first_out[static_cast<size_t>(o)]; i < first_out[static_cast<size_t>(o) + 1]; i++)
            best = std::max(best, longest[static_cast<size_t>(out[static_cast<size_t>(i)])]);
        if (best < 0) continue;
        if (width < 0) return -1;
        longest[static_cast<size_t>(o)] = std::min(best + width, RE_MAX_PROGRAM);
    }
    return longest[1];
}

// A bitmap for each bracket set a match can reach, the operands of "*" and
// "+" included, in the order the graph lists them.
void fill_set_maps(regexp* re, const PROGRAM_GRAPH& g) {
    if (!re->set_slot) return;
    memset(re->set_slot, 0, static_cast<size_t>(re->program_size));
    int slots = 0;
    for (int o : g.nodes) {
        const unsigned char* node = re->program + o;
        if (*node == OP_STAR || *node == OP_PLUS) node = re_operand(node);
        if (*node != OP_ANY_OF && *node != OP_NONE_OF) continue;
        if (slots == RE_MAX_SET_MAPS) return;
        unsigned char* map = re->set_maps + 32 * slots;
        memset(map, 0, 32);
        for (const unsigned char* c = re_operand(node); *c; c++) add_byte(map, *c);
        re->set_slot[node - re->program] = static_cast<unsigned char>(++slots);
    }
}

// A set of 256 bits as 256 bytes of 0 or 1, which a scan reads with one load.
void unfold(const unsigned char* bits, unsigned char* bytes) {
    for (int c = 0; c < 256; c++) bytes[c] = (bits[c >> 3] >> (c & 7)) & 1;
}

}  // namespace

size_t re_set_table_bytes(int sets, int program_size) {
    if (sets <= 0) return 0;
    return static_cast<size_t>(program_size) + 32u * static_cast<size_t>(sets < RE_MAX_SET_MAPS ? sets : RE_MAX_SET_MAPS);
}

void re_set_prefilters(regexp* re) {
    re->must_literal[0] = 0;
    re->must_length = 0;
    re->start_filtered = 0;
    re->start_at_zero = 0;
    memset(re->start_bytes, 0, sizeof re->start_bytes);
    re->end_filtered = 0;
    memset(re->end_bytes, 0, sizeof re->end_bytes);
    re->lead_repeat = 0;
    re->max_length = -1;
    if (re->set_slot) memset(re->set_slot, 0, static_cast<size_t>(re->program_size));
    find_must_literal(re);

    // A program of one branch that begins with a repetition of one character.
    const unsigned char* top = re->program + 1;
    const unsigned char* after = re_next(top);
    if (*top == OP_BRANCH && after && *after == OP_END) {
        const unsigned char* first = re_operand(top);
        re->lead_repeat = (*first == OP_STAR || *first == OP_PLUS) ? 1 : 0;
    }

    unsigned char set[32] = {};
    bool at_zero = false;
    if (collect_start_bytes(re, set, &at_zero)) {
        unfold(set, re->start_bytes);
        re->start_at_zero = at_zero ? 1 : 0;
        re->start_filtered = 1;
    }

    PROGRAM_GRAPH graph{re, {}, {}, {}, {}, {}};
    if (!graph.build()) return;
    fill_set_maps(re, graph);
    re->max_length = longest_match(graph);
    unsigned char end_set[32] = {};
    if (collect_end_bytes(graph, end_set)) {
        unfold(end_set, re->end_bytes);
        re->end_filtered = 1;
    }
}
