// Selecting output files: 100,000 file names searched with typical output
// patterns by the project's engine and by its peers std::regex
// (regex_search, ECMAScript), POSIX regexec (extended) and RE2
// (PartialMatch), all with the same names and the same patterns. Every run
// times each engine once over every name and pattern, in turn; the match
// counts must be equal or the benchmark fails. A ratio is the peer's time
// over the engine's in the same run (how many times faster the engine is),
// shown as min/median/max over the runs. One thread.
//
// Usage: bench_regex_posix [--runs R (>= 3)]. Exit status 0 when every goal
// is met and the counts agree.
#include <re2/re2.h>
#include <regex.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/bench_support.h"
#include "regex/regex.h"

namespace {

const char* const patterns[] = {
    "\\.out$",
    "^res",
    "_[0-9]+\\.dat$",
    "result",
    "^(std|out).*\\.txt$",
};
const int pattern_count = sizeof patterns / sizeof patterns[0];

// File names as a slot directory holds them: inputs, outputs, logs,
// checkpoints, numbered parts; fixed by a simple generator.
std::vector<std::string> file_names() {
    std::vector<std::string> names;
    const char* stems[] = {"in", "result", "res", "stdout", "stderr", "output", "chk",
                           "wrapper_checkpoint", "run", "model", "a", "data_set"};
    const char* tails[] = {".dat", ".out", ".txt", ".log", ".bin", ".out.txt", ".xml", ""};
    unsigned seed = 12345;
    names.reserve(100000);
    for (int i = 0; i < 100000; i++) {
        seed = seed * 1103515245u + 12345u;
        unsigned r = seed >> 8;
        std::string name = stems[r % 12];
        if ((r >> 4) % 3 != 0) name += "_" + std::to_string((r >> 6) % 10000);
        name += tails[(r >> 20) % 8];
        names.push_back(name);
    }
    return names;
}

// One engine: its compiled patterns and a search of one name.
struct ENGINE {
    const char* name;
    std::vector<double> seconds;
    long matches = -1;
    bool counts_differ = false;
};

// Times one pass of search over every name and pattern.
template <typename SEARCH>
void time_pass(ENGINE& e, const std::vector<std::string>& names, SEARCH search) {
    double start = bench_now();
    long matches = 0;
    for (const std::string& name : names)
        for (int p = 0; p < pattern_count; p++) matches += search(name, p) ? 1 : 0;
    e.seconds.push_back(bench_now() - start);
    if (e.matches >= 0 && e.matches != matches) e.counts_differ = true;
    e.matches = matches;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    if (argc == 3 && strcmp(argv[1], "--runs") == 0) {
        runs = atoi(argv[2]);
    } else if (argc != 1) {
        runs = 0;
    }
    if (runs < 3) {
        fprintf(stderr, "usage: %s [--runs R (>= 3)]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> names = file_names();

    std::vector<regexp*> noxta(pattern_count);
    std::vector<std::regex> standard;
    std::vector<regex_t> posix(pattern_count);
    std::vector<RE2*> re2;
    for (int p = 0; p < pattern_count; p++) {
        if (re_comp_w(&noxta[p], patterns[p]) != 0) return 1;
        standard.emplace_back(patterns[p], std::regex::ECMAScript | std::regex::nosubs);
        if (regcomp(&posix[p], patterns[p], REG_EXTENDED | REG_NOSUB) != 0) return 1;
        re2.push_back(new RE2(patterns[p]));
        if (!re2.back()->ok()) return 1;
    }

    ENGINE engine{"noxta regexec", {}, -1, false}, std_regex{"std::regex regex_search", {}, -1, false},
        libc{"POSIX regexec (glibc)", {}, -1, false}, google{"RE2 PartialMatch", {}, -1, false};
    BENCH_CPUS cpus = bench_cpus();
    printf("file-name search: %zu names x %d patterns; 1 thread; %s; %d runs, every engine once a run\n",
           names.size(), pattern_count, bench_cpus_text(cpus).c_str(), runs);
    fflush(stdout);
    for (int run = 0; run < runs; run++) {
        time_pass(engine, names, [&](const std::string& n, int p) { return regexec(noxta[p], n.c_str(), 0, nullptr) == 1; });
        time_pass(std_regex, names, [&](const std::string& n, int p) { return std::regex_search(n.c_str(), standard[p]); });
        time_pass(libc, names, [&](const std::string& n, int p) { return regexec(&posix[p], n.c_str(), 0, nullptr, 0) == 0; });
        time_pass(google, names, [&](const std::string& n, int p) { return RE2::PartialMatch(n, *re2[p]); });
    }

    bool counts_agree = true;
    for (const ENGINE* e : {&engine, &std_regex, &libc, &google}) {
        printf("  %-24s %ld matches\n", e->name, e->matches);
        if (e->counts_differ || e->matches != engine.matches) counts_agree = false;
    }
    if (!counts_agree) printf("  the match counts differ: the comparison is void\n");

    BENCH_TABLE table;
    struct PEER {
        const ENGINE* e;
        double goal;
    };
    for (const PEER& peer : {PEER{&std_regex, 3.0}, PEER{&libc, 2.0}, PEER{&google, 1.0}}) {
        std::vector<double> r;
        for (int i = 0; i < runs; i++) r.push_back(peer.e->seconds[i] / engine.seconds[i]);
        BENCH_SPREAD s = bench_spread(r);
        char goal[32];
        snprintf(goal, sizeof goal, ">= %.0fx", peer.goal);
        table.add({"file-name search", "1", bench_spread_text(bench_spread(engine.seconds), 4) + " s", peer.e->name,
                   bench_spread_text(bench_spread(peer.e->seconds), 4) + " s", bench_spread_text(s, 2) + "x", goal,
                   s.median >= peer.goal ? "met" : "MISSED"});
    }
    printf("\n");
    table.print();
    printf("  (ratio: the peer's time over the engine's in the same run; a goal holds for the median)\n");

    for (int p = 0; p < pattern_count; p++) {
        re_free(noxta[p]);
        regfree(&posix[p]);
        delete re2[p];
    }
    return table.all_met && counts_agree ? 0 : 1;
}
