// Search results of compiled patterns over subjects, one table of cases.
#include "regex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs compiled patterns through regexec and checks its return value and the byte offsets it
// stores. Each table row goes through the parameterized RegexMatch test, which looks at pair 0
// only; the RegexGroups tests then read the pairs of the parenthesized groups, and RegexHints
// covers searches whose first candidate fails. A pair is half open, so "out" in "stdout.txt" is 3
// to 6 and an empty match has equal ends. Every test follows the same order: re_comp_w fills a
// null pointer, the searches use it, and re_free ends its life.
struct MATCH_CASE {
    const char* pattern;
    const char* subject;
    int result;          // regexec's result
    int start, end;      // pair 0 when result is 1
};

// GoogleTest prints a parameter through this operator when a case fails. It has to stay in the
// namespace of MATCH_CASE, because it is found by argument-dependent lookup; otherwise the report
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const MATCH_CASE& c) {
    return os << "/" << c.pattern << "/ on \"" << c.subject << "\"";
}

class RegexMatch : public testing::TestWithParam<MATCH_CASE> {};

TEST_P(RegexMatch, FindsLeftmostMatch) {
    const MATCH_CASE& c = GetParam();
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, c.pattern), 0);
    MATCH_PAIR pairs[3];
    EXPECT_EQ(regexec(re, c.subject, 3, pairs), c.result);
    // Rows with result 0 carry 0, 0 only to fill the fields; their offsets are not compared.
    if (c.result == 1) {
        EXPECT_EQ(pairs[0].start, c.start);
        EXPECT_EQ(pairs[0].end, c.end);
    }
    // Without pairs the result is the same, and a second search too.
    EXPECT_EQ(regexec(re, c.subject, 0, nullptr), c.result);
    // The same compiled pattern has now been searched three times, so a search that left state
    // behind in it would show up here as a changed result.
    EXPECT_EQ(regexec(re, c.subject, 3, pairs), c.result);
    re_free(re);
}

// Several rows pin down backtracking. In "x(ab|a)bc" on "xabc" the first alternative takes "ab",
// "bc" then fails at "c", and the second alternative "a" gives 0 to 4. In "a*ab" on "aaab" the
// star must give back one "a". Other rows fix the syntax: "]" first in a set is a member, a
// backslash inside a set stands for itself, "{2}" is plain text, and "\\t" matches the letter t,
// not a tab. A repetition after a literal binds to its last byte only, so "abc*" matches "ab".
const MATCH_CASE match_cases[] = {
    {"", "anything", 1, 0, 0},
    {"", "", 1, 0, 0},
    {"out", "stdout.txt", 1, 3, 6},
    {"^out", "stdout.txt", 0, 0, 0},
    {"^std", "stdout.txt", 1, 0, 3},
    {"txt$", "stdout.txt", 1, 7, 10},
    {"txt$", "stdout.txt.old", 0, 0, 0},
    {"$", "abc", 1, 3, 3},
    {"a|^b", "b", 1, 0, 1},
    {"a|^b", "cb", 0, 0, 0},
    {"a|^b", "cba", 1, 2, 3},
    {"x^", "x", 0, 0, 0},
    {"[]a]", "]", 1, 0, 1},
    {"[]a]", "a", 1, 0, 1},
    {"[]a]", "b", 0, 0, 0},
    {"[a-]", "-", 1, 0, 1},
    {"[-a]", "-", 1, 0, 1},
    {"[^]a]", "]a", 0, 0, 0},
    {"[^]a]", "]ax", 1, 2, 3},
    {"[^a]", "", 0, 0, 0},
    {"[a-c]+", "xbcad", 1, 1, 4},
    {"[a\\]", "\\", 1, 0, 1},
    {"\\d+", "x42", 1, 1, 3},
    {"\\D+", "42ab7", 1, 2, 4},
    {"\\c*", "plain", 1, 0, 0},
    {"\\c", "a\tb", 1, 1, 2},
    {"\\C+", "\t\tab", 1, 2, 4},
    {"\\.", "a", 0, 0, 0},
    {"\\.", ".", 1, 0, 1},
    {"\\t", "t", 1, 0, 1},
    {"\\t", "\t", 0, 0, 0},
    {"a\\*", "aa*", 1, 1, 3},
    {"{2}", "a{2}", 1, 1, 4},
    {".", "", 0, 0, 0},
    {"a.c", "abc", 1, 0, 3},
    {"ab*c", "ac", 1, 0, 2},
    {"ab*c", "abbbc", 1, 0, 5},
    {"ab+c", "ac", 0, 0, 0},
    {"ab+c", "xabbc", 1, 1, 5},
    {"ab?c", "abc", 1, 0, 3},
    {"ab?c", "ac", 1, 0, 2},
    {"abc*", "abcc", 1, 0, 4},
    {"abc*", "ab", 1, 0, 2},
    {"a*", "bbb", 1, 0, 0},
    {"a*a", "aaaa", 1, 0, 4},
    {"a*ab", "aaab", 1, 0, 4},
    {".*\\.dat", "x.dat.dat", 1, 0, 9},
    {"(ab)*c", "ababc", 1, 0, 5},
    {"(ab)+c", "abxababc", 1, 3, 8},
    {"(ab)+c", "c", 0, 0, 0},
    {"(a|b)*c", "abbac", 1, 0, 5},
    {"(ab)?c", "abc", 1, 0, 3},
    {"x(ab|a)bc", "xabc", 1, 0, 4},
    {"(a|ab)(c|bcd)", "abcd", 1, 0, 4},
    {"res|out", "output", 1, 0, 3},
    {"^(res|out)", "a.out", 0, 0, 0},
    {"\\<out", "stdout out", 1, 7, 10},
    {"\\<out", "stdout", 0, 0, 0},
    {"out\\>", "output out", 1, 7, 10},
    {"\\<a\\>", "a", 1, 0, 1},
    {"\\w+", "..ab_9!", 1, 2, 6},
    {"\\W", "ab_9!", 1, 4, 5},
    {"\\s\\S", "a \tb", 1, 2, 4},
    {"\\u\\l", "aBc", 1, 1, 3},
    {"\\x+", "zz0fFg", 1, 2, 5},
    {"\\n", "ab;", 1, 2, 3},
    {"\\b", "a b", 1, 1, 2},
    {"\\m+", "-a1-", 1, 1, 3},
    {"\\a+", "1ab2", 1, 1, 3},
    {"\\g+", " ab ", 1, 1, 3},
    {"\\p+", "\tab c\t", 1, 1, 5},
    {"_[0-9]+\\.dat$", "run_0042.dat", 1, 3, 12},
    {"_[0-9]+\\.dat$", "run_.dat", 0, 0, 0},
    {"\\.out$", "a.out", 1, 1, 5},
    {"\\.out$", "a.out.txt", 0, 0, 0},
    {"result", "my_result_7", 1, 3, 9},
    {"r*esult", "rresult", 1, 0, 7},
    {"x*abc", "ab", 0, 0, 0},
    {"x*abc", "zzabcx", 1, 2, 5},
    // A literal that the end of the subject cuts short does not match.
    {"abc.ab", "abc1a", 0, 0, 0},
    {"abc.ab", "abc1ab", 1, 0, 6},
    // Bytes from 128 up: in no class, so the complements match them.
    {"\\a", "\xe9", 0, 0, 0},
    {"\\A", "\xe9", 1, 0, 1},
    {"[\x80-\xff]+", "a\xe9\xff", 1, 1, 3},
    {".", "\xff", 1, 0, 1},
};

// Cases are numbered by their position in the table, from 0, so a row inserted in the middle
// renumbers the test names after it.
INSTANTIATE_TEST_SUITE_P(Table, RegexMatch, testing::ValuesIn(match_cases));

TEST(RegexGroups, GroupInRepetitionReportsLastIteration) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "(a)*b"), 0);
    MATCH_PAIR pairs[2];
    ASSERT_EQ(regexec(re, "aab", 2, pairs), 1);
    EXPECT_EQ(pairs[0].start, 0);
    EXPECT_EQ(pairs[0].end, 3);
    // Group 1 first takes 0 to 1 and then 1 to 2; the second iteration overwrites the first.
    EXPECT_EQ(pairs[1].start, 1);
    EXPECT_EQ(pairs[1].end, 2);
    re_free(re);
}

TEST(RegexGroups, UnusedAndUnsuppliedGroupsStayUnset) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "(x)|(y)(z)"), 0);
    // The count includes the whole match as group 0, so three parentheses give 4. An array for
    // every pair needs this many elements.
    EXPECT_EQ(re_nsubexp(re), 4);
    MATCH_PAIR pairs[5];
    ASSERT_EQ(regexec(re, "ayz", 5, pairs), 1);
    EXPECT_EQ(pairs[0].start, 1);
    EXPECT_EQ(pairs[0].end, 3);
    // The alternative with "x" never matched, so group 1 keeps -1 in both ends. That differs from
    // a group that matched the empty string, which has two equal offsets from 0 up.
    EXPECT_EQ(pairs[1].start, -1);
    EXPECT_EQ(pairs[1].end, -1);
    EXPECT_EQ(pairs[2].start, 1);
    EXPECT_EQ(pairs[3].end, 3);
    EXPECT_EQ(pairs[4].start, -1);  // beyond the groups: reset only
    re_free(re);
}

TEST(RegexGroups, ElevenGroupsReportTenAndEleven) {
    regexp* re = nullptr;
    // The leading "x" of the subject shifts everything by one, so group g starts at offset g.
    // Group 10 is "j+" and takes two bytes, 10 to 12, which moves group 11 to 12.
    ASSERT_EQ(re_comp_w(&re, "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j+)(k)"), 0);
    EXPECT_EQ(re_nsubexp(re), 12);
    MATCH_PAIR pairs[12];
    ASSERT_EQ(regexec(re, "xabcdefghijjk", 12, pairs), 1);
    for (int g = 1; g <= 9; g++) {
        EXPECT_EQ(pairs[g].start, g);
        EXPECT_EQ(pairs[g].end, g + 1);
    }
    EXPECT_EQ(pairs[10].start, 10);
    EXPECT_EQ(pairs[10].end, 12);
    EXPECT_EQ(pairs[11].start, 12);
    EXPECT_EQ(pairs[11].end, 13);
    re_free(re);
}

TEST(RegexGroups, NestedGroupsAreNumberedByOpeningParenthesis) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "((a)(b(c)))"), 0);
    MATCH_PAIR pairs[5];
    ASSERT_EQ(regexec(re, "abc", 5, pairs), 1);
    // In order: the whole match, the outer group, "(a)", "(b(c))" and "(c)". The outer group
    // closes last but opens first, so it is number 1.
    const int expect[5][2] = {{0, 3}, {0, 3}, {0, 1}, {1, 3}, {2, 3}};
    for (int g = 0; g < 5; g++) {
        EXPECT_EQ(pairs[g].start, expect[g][0]) << g;
        EXPECT_EQ(pairs[g].end, expect[g][1]) << g;
    }
    re_free(re);
}

TEST(RegexGroups, ManyGroupsUpToTheByteLimit) {
    std::string pattern;
    // Each group takes one "a", so group g covers g - 1 to g, and group 200 starts at 199. With
    // the whole match there are 256 pairs.
    for (int i = 0; i < 255; i++) pattern += "(a)";
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, pattern.c_str()), 0);
    EXPECT_EQ(re_nsubexp(re), 256);
    std::vector<MATCH_PAIR> pairs(256);
    ASSERT_EQ(regexec(re, std::string(255, 'a').c_str(), 256, pairs.data()), 1);
    EXPECT_EQ(pairs[200].start, 199);
    EXPECT_EQ(pairs[255].start, 254);
    EXPECT_EQ(pairs[255].end, 255);
    re_free(re);
}

// The hints only skip starting positions: these subjects need a match that
// does not start at the first candidate, or a literal found late.
TEST(RegexHints, NeverChangeTheResult) {
    // In "ab*c" on "aaxabbc" the tries at 0 and 1 fail and the match starts at 3. In "x*y*zz" on
    // "zyzz" the literal "zz" is found at 2, yet the match starts at 1, because the repeated "y"
    // before it belongs to the match.
    struct {
        const char* pattern;
        const char* subject;
        int start, end;
    } cases[] = {
        {"ab*c", "aaxabbc", 3, 7},
        {"a+bcd", "abcabcaabcd", 6, 11},
        {"(a*)xyz", "axyxyz", 3, 6},
        {"x*y*zz", "zyzz", 1, 4},
    };
    for (const auto& c : cases) {
        regexp* re = nullptr;
        ASSERT_EQ(re_comp_w(&re, c.pattern), 0);
        MATCH_PAIR pair;
        ASSERT_EQ(regexec(re, c.subject, 1, &pair), 1) << c.pattern;
        EXPECT_EQ(pair.start, c.start) << c.pattern;
        EXPECT_EQ(pair.end, c.end) << c.pattern;
        re_free(re);
    }
}

}  // namespace
