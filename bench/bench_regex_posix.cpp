// Selecting output files: 100,000 file names searched with typical output
// patterns, by the project's engine, by std::regex (regex_search) and, where
// the C library has it, by POSIX regexec. Each benchmark runs every pattern
// over every name; the "matches" counter must be equal across engines.
#include "regex/regex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#if __has_include(<regex.h>)
#include <regex.h>
#define HAVE_POSIX_REGEX 1
#endif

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
const std::vector<std::string>& file_names() {
    static std::vector<std::string> names;
    if (!names.empty()) return names;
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

void engine(benchmark::State& state) {
    const auto& names = file_names();
    std::vector<regexp*> compiled(pattern_count);
    for (int p = 0; p < pattern_count; p++)
        if (re_comp_w(&compiled[p], patterns[p]) != 0) state.SkipWithError("compile failed");
    long matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string& name : names)
            for (regexp* re : compiled) matches += regexec(re, name.c_str(), 0, nullptr) == 1;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()) * pattern_count);
    for (regexp* re : compiled) re_free(re);
}
BENCHMARK(engine)->Name("search_noxta")->Unit(benchmark::kMillisecond);

void std_regex(benchmark::State& state) {
    const auto& names = file_names();
    std::vector<std::regex> compiled;
    for (const char* p : patterns) compiled.emplace_back(p, std::regex::ECMAScript | std::regex::nosubs);
    long matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string& name : names)
            for (const std::regex& re : compiled) matches += std::regex_search(name.c_str(), re);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()) * pattern_count);
}
BENCHMARK(std_regex)->Name("search_std_regex")->Unit(benchmark::kMillisecond);

#ifdef HAVE_POSIX_REGEX
void posix_regex(benchmark::State& state) {
    const auto& names = file_names();
    std::vector<regex_t> compiled(pattern_count);
    for (int p = 0; p < pattern_count; p++)
        if (regcomp(&compiled[p], patterns[p], REG_EXTENDED | REG_NOSUB) != 0)
            state.SkipWithError("regcomp failed");
    long matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string& name : names)
            for (const regex_t& re : compiled) matches += regexec(&re, name.c_str(), 0, nullptr, 0) == 0;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()) * pattern_count);
    for (regex_t& re : compiled) regfree(&re);
}
BENCHMARK(posix_regex)->Name("search_posix_regexec")->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
