// The search's step budget and depth limit: patterns that backtrack without
// bound and subjects longer than the recursion may go fail at once with
// RE_ERR_SEARCH_LIMIT, while file names of every length a slot can hold
// are searched as before. The first rows are inputs found by fuzzing.
#include "regex/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LIMIT_CASE {
    const char* what;
    std::string pattern;
    std::string subject;
    int result;  // of regexec and of regsub
};

std::ostream& operator<<(std::ostream& os, const LIMIT_CASE& c) {
    return os << c.what << ": /" << c.pattern << "/";
}

const std::string FF = "\xff";

const LIMIT_CASE limit_cases[] = {
    // Exponential backtracking: 24 characters took 3 s, 26 took 12 s.
    {"timeout_exponential_24", "(a|.)*\\s", std::string(24, 'a'), RE_ERR_SEARCH_LIMIT},
    {"timeout_38", "(a|.+)*\\s",
     "\x13" "b" + FF + FF + "+t,*" + FF + "a" + FF + FF + FF + "|" + FF + FF + FF + "|*r~\xbd" + FF + "||",
     RE_ERR_SEARCH_LIMIT},
    {"min_timeout_fuzzer, its subject", "(a|..*)*", FF + FF + "|" + FF, 1},
    {"min_timeout_fuzzer, made to fail", "(a|..*)*\\s",
     FF + FF + "|" + FF + FF + FF + FF + FF + "||" + FF + FF + FF + FF + FF + FF + "|||" + FF + FF + FF + FF + "|||",
     RE_ERR_SEARCH_LIMIT},
    // One level of recursion or more per character: 8,000 of them overflowed
    // the stack.
    {"hand_stack_overflow_8000", "(a|b)*c", std::string(8000, 'a') + "dc", RE_ERR_SEARCH_LIMIT},
    {"a long run before a literal", "(ab)*c", std::string(20000, 'a') + "c", 1},
    // A file name is at most 255 bytes: every such name is searched in full.
    {"255 bytes, loop of alternatives", "(a|b)*c$", std::string(254, 'a') + "c", 1},
    {"255 bytes, nested groups in a loop", "((((a|b))))*x", std::string(254, 'b') + "x", 1},
    {"255 bytes, no match", "^(a|b)*c$", std::string(255, 'a'), 0},
    {"255 bytes, wildcards and a suffix", "^[a-z]*_.*\\.out$", std::string(100, 'a') + "_" + std::string(150, 'b') + ".out", 1},
    {"255 bytes, the slow pattern that matches", "(a|.)*\\s", std::string(254, 'a') + " ", 1},
};

class RegexLimits : public testing::TestWithParam<LIMIT_CASE> {};

TEST_P(RegexLimits, SearchEndsWithinItsBudget) {
    const LIMIT_CASE& c = GetParam();
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, c.pattern.c_str()), 0);
    MATCH_PAIR pairs[10];
    testing::internal::CaptureStderr();
    EXPECT_EQ(regexec(re, c.subject.c_str(), 10, pairs), c.result);
    std::string err = testing::internal::GetCapturedStderr();
    char* out = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(regsub(re, c.subject.c_str(), "<&>", &out), c.result);
    testing::internal::GetCapturedStderr();
    free(out);
    if (c.result == RE_ERR_SEARCH_LIMIT) {
        // Reported once, when it happens.
        EXPECT_TRUE(err.rfind("REGEXP ERROR: search ", 0) == 0) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    } else {
        EXPECT_EQ(err, "");
    }
    re_free(re);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexLimits, testing::ValuesIn(limit_cases),
                         [](const testing::TestParamInfo<LIMIT_CASE>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(RegexLimits, LimitHasItsOwnCodeAndText) {
    char text[80];
    re_error_text(RE_ERR_SEARCH_LIMIT, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "search exceeds the engine's step or depth limit");
}

// A smaller budget ends a search sooner; one that ends within it ends the
// same way with the full budget.
TEST(RegexLimits, BudgetOfTheCaller) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "(a|b)*c"), 0);
    std::string subject = std::string(50, 'a') + "c";
    testing::internal::CaptureStderr();
    EXPECT_EQ(regexec_with_budget(re, subject.c_str(), 0, nullptr, 20), RE_ERR_SEARCH_LIMIT);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(regexec_with_budget(re, subject.c_str(), 0, nullptr, 2000), 1);
    EXPECT_EQ(regexec(re, subject.c_str(), 0, nullptr), 1);
    re_free(re);
}

// The first-character mode treats other errors as no match at a position,
// but a search past its limits fails at once instead of trying the rest.
TEST(RegexLimits, FirstCharacterModeStopsAtTheLimit) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "x(a|.)*\\s"), 0);
    std::string subject = "x" + std::string(30, 'a') + "x" + std::string(30, 'a');
    testing::internal::CaptureStderr();
    EXPECT_EQ(regexec(re, subject.c_str(), 0, nullptr), RE_ERR_SEARCH_LIMIT);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    re_free(re);
}

}  // namespace
