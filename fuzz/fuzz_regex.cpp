// The pattern engine: the input's first line is the pattern, the second a
// substitution template, the rest the subject. Compile, search with pairs
// (with and without the search hints), substitute; every result is within
// the engine's codes and the subject.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "regex/regex.h"

namespace {

// The next line of rest (without its newline); rest keeps what follows.
std::string take_line(std::string& rest) {
    size_t nl = rest.find('\n');
    std::string line = rest.substr(0, nl);
    rest = nl == std::string::npos ? "" : rest.substr(nl + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    std::string rest(reinterpret_cast<const char*>(data), size);
    std::string pattern = take_line(rest);
    std::string templ = take_line(rest);
    const std::string& subject = rest;

    regexp* re = nullptr;
    int retval = re_comp_w(&re, pattern.c_str());
    check((retval == 0) == (re != nullptr), "a pattern is compiled exactly on success");
    if (!re) {
        check(retval < 0, "a compile error is negative");
        return 0;
    }
    int groups = re_nsubexp(re);
    check(groups >= 1, "group count");

    // A small budget keeps each run fast; a search that ends within it
    // ends the same way with the full budget.
    const long budget = 20000;
    const size_t len = strlen(subject.c_str());
    MATCH_PAIR pairs[12];
    int found = regexec_with_budget(re, subject.c_str(), 12, pairs, budget);
    check(found == 0 || found == 1 || found == RE_ERR_SEARCH_LIMIT || found == RE_ERR_INTERNAL,
          "regexec's result");
    if (found == RE_ERR_SEARCH_LIMIT) {
        re_free(re);
        return 0;
    }
    if (found == 1) {
        for (const MATCH_PAIR& p : pairs) {
            check(p.start >= -1 && p.start <= (int32_t)len, "pair start inside the subject");
            check(p.end >= -1 && p.end <= (int32_t)len, "pair end inside the subject");
        }
        check(pairs[0].start >= 0 && pairs[0].start <= pairs[0].end, "whole match in order");
    }
    // The search hints and prefilters skip only what cannot match: the
    // program tried at every offset finds the same match, when it ends
    // within the budget.
    regexp plain = *re;
    plain.first_char = 0;
    plain.anchored = 0;
    plain.required_literal = nullptr;
    plain.must_literal[0] = 0;
    plain.must_length = 0;
    plain.start_filtered = 0;
    plain.end_filtered = 0;
    plain.lead_repeat = 0;
    MATCH_PAIR plain_pairs[12];
    int plain_found = regexec_with_budget(&plain, subject.c_str(), 12, plain_pairs, budget);
    if (plain_found == 0 || plain_found == 1) {
        check(plain_found == found, "the hints change no result");
        for (int i = 0; found == 1 && i < 12; i++)
            check(plain_pairs[i].start == pairs[i].start && plain_pairs[i].end == pairs[i].end,
                  "the hints change no group");
    }
    // The full budget gives the same answer, and the pattern is unchanged.
    check(regexec(re, subject.c_str(), 0, nullptr) == found, "the same answer again");

    char* out = nullptr;
    int sub = regsub(re, subject.c_str(), templ.c_str(), &out);
    check(sub == found || (sub < 0 && found == 1), "regsub agrees with regexec");
    if (sub == 1) {
        MATCH_PAIR ten[10];
        int need = regsub_length(re, subject.c_str(), templ.c_str(), ten);
        check(need == (int)strlen(out) + 1, "regsub_length is the result's size");
        free(out);
    } else {
        check(out == nullptr, "nothing allocated without a result");
    }
    re_free(re);
    return 0;
}
