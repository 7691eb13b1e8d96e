// Selecting output files: the file names of a real directory tree (every
// entry below /usr by default) searched with output patterns by the
// project's engine and by its peers RE2 (PartialMatch), POSIX regexec
// (glibc, extended syntax) and std::regex (regex_search, ECMAScript), all
// with the same names and the same patterns. The patterns are the five
// typical of a job's outputs and seven ordinary ones (classes, alternatives,
// anchors, a repeated group), none of them favouring a prefilter.
//
// Each pattern is timed on its own: a run times every engine once over
// every name, the order of the engines rotated from run to run, so a load
// that comes and goes falls on each in turn. A pass repeats the names until
// it has searched at least a million (std::regex, the slowest, searches
// them once); a time is per name searched. The match counts of every
// pattern must be equal or the benchmark fails. A ratio is the peer's time
// over the engine's in the same run (how many times faster the engine is),
// min/median/max over the runs; a goal holds for the median. One thread.
//
// Usage: bench_regex_posix [--runs R (>= 3)] [--tree DIR]. Exit status 0
// when every goal is met and the counts agree.
#include <re2/re2.h>
#include <regex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/bench_support.h"
#include "regex/regex.h"

namespace fs = std::filesystem;

namespace {

const char* const patterns[] = {
    // Typical output patterns.
    "\\.out$",
    "^res",
    "_[0-9]+\\.dat$",
    "result",
    "^(std|out).*\\.txt$",
    // Ordinary ones.
    "[0-9]+\\.[0-9]+",
    "(^|_)config",
    "^[a-z]+_[a-z]+\\.py$",
    "\\.(c|h|cpp|hpp)$",
    "[A-Z][a-z]+[A-Z]",
    "lib[a-z]+\\.so",
    "[._-]v?[0-9]+$",
};
const int pattern_count = sizeof patterns / sizeof patterns[0];

// The names of every entry below root (files, directories, links), in the
// order the tree is walked; unreadable directories are passed over.
std::vector<std::string> tree_names(const std::string& root) {
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) names.push_back(it->path().filename().string());
    return names;
}

enum { NOXTA, RE2_PEER, POSIX_PEER, STD_PEER, ENGINES };
const char* const engine_names[ENGINES] = {"noxta regexec", "RE2 PartialMatch", "POSIX regexec (glibc)",
                                           "std::regex regex_search"};

// One engine on one pattern: seconds per name searched, by run.
struct TIMES {
    std::vector<double> per_name;
    long matches = -1;
    bool counts_differ = false;
};

template <typename SEARCH>
void time_pass(TIMES& t, const std::vector<std::string>& names, int repeats, SEARCH search) {
    long matches = 0;
    double start = bench_now();
    for (int r = 0; r < repeats; r++) {
        matches = 0;
        for (const std::string& name : names) matches += search(name) ? 1 : 0;
    }
    t.per_name.push_back((bench_now() - start) / ((double)names.size() * repeats));
    if (t.matches >= 0 && t.matches != matches) t.counts_differ = true;
    t.matches = matches;
}

std::string per_name_text(const std::vector<double>& seconds) {
    std::vector<double> ns;
    for (double s : seconds) ns.push_back(s * 1e9);
    return bench_spread_text(bench_spread(ns), 0) + " ns";
}

std::vector<double> ratios(const std::vector<double>& peer, const std::vector<double>& engine) {
    std::vector<double> r;
    for (size_t i = 0; i < peer.size() && i < engine.size(); i++) r.push_back(peer[i] / engine[i]);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string tree = "/usr";
    bool usage = false;
    for (int i = 1; i < argc; i++) {
        if (i + 1 < argc && strcmp(argv[i], "--runs") == 0) {
            runs = atoi(argv[++i]);
        } else if (i + 1 < argc && strcmp(argv[i], "--tree") == 0) {
            tree = argv[++i];
        } else {
            usage = true;
        }
    }
    if (usage || runs < 3) {
        fprintf(stderr, "usage: %s [--runs R (>= 3)] [--tree DIR]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> names = tree_names(tree);
    if (names.size() < 1000) {
        fprintf(stderr, "bench_regex_posix: %s holds only %zu names; give a larger --tree\n", tree.c_str(),
                names.size());
        return 2;
    }
    const int repeats = (int)std::max<size_t>(1, (1000000 + names.size() - 1) / names.size());

    BENCH_CPUS cpus = bench_cpus();
    printf("file-name search: %zu names of the tree %s x %d patterns; 1 thread; %s; %d runs, each engine once a "
           "run in rotated order, %d passes over the names a run (std::regex 1)\n",
           names.size(), tree.c_str(), pattern_count, bench_cpus_text(cpus).c_str(), runs, repeats);
    fflush(stdout);

    BENCH_TABLE table;
    bool counts_agree = true;
    std::vector<double> total[ENGINES];
    for (int p = 0; p < pattern_count; p++) {
        regexp* noxta = nullptr;
        regex_t posix;
        if (re_comp_w(&noxta, patterns[p]) != 0 || regcomp(&posix, patterns[p], REG_EXTENDED | REG_NOSUB) != 0)
            return 1;
        RE2 re2(patterns[p]);
        std::regex standard(patterns[p], std::regex::ECMAScript | std::regex::nosubs);
        if (!re2.ok()) return 1;

        TIMES t[ENGINES];
        for (int run = 0; run < runs; run++) {
            for (int k = 0; k < ENGINES; k++) {
                switch ((run + k) % ENGINES) {
                case NOXTA:
                    time_pass(t[NOXTA], names, repeats,
                              [&](const std::string& n) { return regexec(noxta, n.c_str(), 0, nullptr) == 1; });
                    break;
                case RE2_PEER:
                    time_pass(t[RE2_PEER], names, repeats, [&](const std::string& n) { return RE2::PartialMatch(n, re2); });
                    break;
                case POSIX_PEER:
                    time_pass(t[POSIX_PEER], names, repeats,
                              [&](const std::string& n) { return regexec(&posix, n.c_str(), 0, nullptr, 0) == 0; });
                    break;
                case STD_PEER:
                    time_pass(t[STD_PEER], names, 1,
                              [&](const std::string& n) { return std::regex_search(n.c_str(), standard); });
                    break;
                }
            }
        }
        bool agree = true;
        for (int e = 0; e < ENGINES; e++) agree = agree && !t[e].counts_differ && t[e].matches == t[NOXTA].matches;
        printf("  %-24s %7ld matches%s", patterns[p], t[NOXTA].matches, agree ? "" : ", but");
        if (!agree)
            for (int e = 1; e < ENGINES; e++) printf(" %s %ld", engine_names[e], t[e].matches);
        printf("\n");
        fflush(stdout);
        counts_agree = counts_agree && agree;

        const std::string figure = std::string("search /") + patterns[p] + "/";
        struct PEER {
            int e;
            double goal;
        };
        for (const PEER& peer : {PEER{RE2_PEER, 1.0}, PEER{POSIX_PEER, 2.0}}) {
            BENCH_SPREAD s = bench_spread(ratios(t[peer.e].per_name, t[NOXTA].per_name));
            char goal[32];
            snprintf(goal, sizeof goal, ">= %.0fx", peer.goal);
            table.add({figure, "1", per_name_text(t[NOXTA].per_name), engine_names[peer.e],
                       per_name_text(t[peer.e].per_name), bench_spread_text(s, 2) + "x", goal,
                       s.median >= peer.goal ? "met" : "MISSED"});
        }
        for (int e = 0; e < ENGINES; e++) {
            total[e].resize((size_t)runs, 0.0);
            for (int run = 0; run < runs; run++) total[e][(size_t)run] += t[e].per_name[(size_t)run];
        }
        re_free(noxta);
        regfree(&posix);
    }
    for (int e = 1; e < ENGINES; e++) {
        BENCH_SPREAD s = bench_spread(ratios(total[e], total[NOXTA]));
        double goal = e == STD_PEER ? 3.0 : e == POSIX_PEER ? 2.0 : 1.0;
        char goal_text[32];
        snprintf(goal_text, sizeof goal_text, ">= %.0fx", goal);
        table.add({"search, all patterns", "1", per_name_text(total[NOXTA]), engine_names[e], per_name_text(total[e]),
                   bench_spread_text(s, 2) + "x", goal_text, s.median >= goal ? "met" : "MISSED"});
    }
    if (!counts_agree) printf("  the match counts differ: the comparison is void\n");
    printf("\n");
    table.print();
    printf("  (time per name searched; ratio: the peer's time over the engine's in the same run; a goal holds for "
           "the median)\n");
    return table.all_met && counts_agree ? 0 : 1;
}
