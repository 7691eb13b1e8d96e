#include <algorithm>
#include <cstdio>

#include "bench_support.h"

void BENCH_TABLE::add(const BENCH_ROW& row) {
    rows.push_back(row);
    if (row.verdict == "MISSED") all_met = false;
}

void BENCH_TABLE::print() const {
    std::vector<BENCH_ROW> all;
    all.push_back(BENCH_ROW{"figure", "threads", "value (min/med/max)", "peer", "peer (min/med/max)",
                            "ratio (min/med/max)", "goal", ""});
    all.insert(all.end(), rows.begin(), rows.end());
    size_t w[7] = {0, 0, 0, 0, 0, 0, 0};
    for (const BENCH_ROW& r : all) {
        const std::string* cells[7] = {&r.figure, &r.threads, &r.value, &r.peer, &r.peer_value, &r.ratio, &r.goal};
        for (int i = 0; i < 7; i++) w[i] = std::max(w[i], cells[i]->size());
    }
    for (const BENCH_ROW& r : all) {
        printf("  %-*s  %-*s  %-*s  %-*s  %-*s  %-*s  %-*s  %s\n", (int)w[0], r.figure.c_str(), (int)w[1],
               r.threads.c_str(), (int)w[2], r.value.c_str(), (int)w[3], r.peer.c_str(), (int)w[4],
               r.peer_value.c_str(), (int)w[5], r.ratio.c_str(), (int)w[6], r.goal.c_str(), r.verdict.c_str());
    }
    fflush(stdout);
}
