/*
 * Collects result rows and prints them as an aligned table. add keeps the overall verdict as rows
 * arrive, while print works on the complete set, because a column's width depends on its longest
 * cell.
 */
#include <algorithm>
#include <cstdio>

#include "bench_support.h"

void BENCH_TABLE::add(const BENCH_ROW& row) {
    rows.push_back(row);
    if (row.verdict == "MISSED") all_met = false;
}

void BENCH_TABLE::print() const {
    const std::string on = cpus.empty() ? bench_cpus_short(bench_cpus()) : cpus;
    const int columns = 8;
    std::vector<std::vector<std::string>> all;
    all.push_back({"figure", "threads", "CPUs", "value (min/med/max)", "peer", "peer (min/med/max)",
                   "ratio (min/med/max)", "goal", ""});
    for (const BENCH_ROW& r : rows)
        all.push_back({r.figure, r.threads, on, r.value, r.peer, r.peer_value, r.ratio, r.goal, r.verdict});
    // The header counts towards the widths; the ninth cell, the verdict, ends the line and needs
    // none.
    size_t w[columns] = {};
    for (const auto& r : all)
        for (int i = 0; i < columns; i++) w[i] = std::max(w[i], r[i].size());
    for (const auto& r : all) {
        printf(" ");
        for (int i = 0; i < columns; i++) printf(" %-*s ", (int)w[i], r[i].c_str());
        printf("%s\n", r[columns].c_str());
    }
    fflush(stdout);
}
