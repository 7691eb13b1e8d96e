// Substitution of matches into templates.
#include "regex/regex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Fills templates from matches in three ways. regsub searches and hands back a new string,
// regsub_length searches and returns the size needed, and regsub_into does no search but writes
// from pairs the caller supplies. In a template "&" and "\0" stand for the whole match and "\1" to
// "\9" for the groups. The tests also cover a failed search, pairs that do not fit the subject,
// and null arguments.
struct SUBST_CASE {
    const char* pattern;
    const char* subject;
    const char* template_text;
    const char* result;
};

TEST(RegexSubst, FillsTemplates) {
    // The result is the filled template alone, without the rest of the subject: "^" on "abc" with
    // "&x" gives "x". For "(a+)(b+)" on "xaabbby" the groups are "aa" and "bbb", so "\\2-\\1"
    // gives "bbb-aa".
    const SUBST_CASE cases[] = {
        {"b+", "abbbc", "[&]", "[bbb]"},
        {"(a+)(b+)", "xaabbby", "\\2-\\1", "bbb-aa"},
        {"(x)?y", "y", "<\\1>", "<>"},             // unset group: nothing
        {"(x*)y", "y", "<\\1>", "<>"},             // empty group: nothing
        {"a", "a", "\\5", ""},                     // group beyond the pattern
        {"a", "a", "\\&\\\\", "&\\"},              // escaped & and backslash
        {"a", "a", "\\q\\", "\\q\\"},              // other backslashes are copied
        {"(.)(.)(.)(.)(.)(.)(.)(.)(.)", "abcdefghi", "\\9\\0", "iabcdefghi"},
        {"\\d+", "run_42.dat", "n=&;", "n=42;"},
        {"_([0-9]+)\\.", "res_007.dat", "\\1\\1", "007007"},
        {"^", "abc", "&x", "x"},
        {"z", "xyz", "", ""},
    };
    for (const SUBST_CASE& c : cases) {
        SCOPED_TRACE(c.pattern);
        regexp* re = nullptr;
        ASSERT_EQ(re_comp_w(&re, c.pattern), 0);
        char* out = nullptr;
        ASSERT_EQ(regsub(re, c.subject, c.template_text, &out), 1);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.result);

        // One digit can name groups 0 to 9, hence ten pairs; the call takes no array size.
        MATCH_PAIR pairs[10];
        // The length includes the terminator, so "[bbb]" gives 6.
        EXPECT_EQ(regsub_length(re, c.subject, c.template_text, pairs),
                  static_cast<int>(strlen(c.result)) + 1);
        // The string belongs to the caller and is released with free, not with re_free.
        free(out);
        re_free(re);
    }
}

TEST(RegexSubst, NoMatchLeavesTheOutputAlone) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "\\.out$"), 0);
    char* out = nullptr;
    EXPECT_EQ(regsub(re, "a.log", "&", &out), 0);
    EXPECT_EQ(out, nullptr);
    MATCH_PAIR pairs[10];
    // 0 can only mean no match here, since even an empty result has length 1.
    EXPECT_EQ(regsub_length(re, "a.log", "&", pairs), 0);
    re_free(re);
}

TEST(RegexSubst, IntoUsesTheCallersPairs) {
    const char* subject = "alpha beta";
    MATCH_PAIR pairs[10];
    for (MATCH_PAIR& p : pairs) p = {-1, -1};
    // Offsets 6 to 10 are "beta" and 0 to 5 are "alpha"; no pattern is compiled at all.
    pairs[0] = {6, 10};
    pairs[1] = {0, 5};
    char dest[32];
    EXPECT_EQ(regsub_into(subject, "\\1+&", pairs, dest), 1);
    EXPECT_STREQ(dest, "alpha+beta");
}

TEST(RegexSubst, PairOutsideTheSubjectIsAnError) {
    const char* subject = "abc";
    MATCH_PAIR pairs[10];
    for (MATCH_PAIR& p : pairs) p = {-1, -1};
    // The end, 9, lies beyond the 3 bytes of the subject.
    pairs[0] = {1, 9};
    char dest[32];
    testing::internal::CaptureStderr();
    EXPECT_EQ(regsub_into(subject, "<&>", pairs, dest), RE_ERR_INTERNAL);
    std::string err = testing::internal::GetCapturedStderr();
    // With position 0, rfind tests only whether the text begins with the prefix.
    EXPECT_EQ(err.rfind("REGEXP ERROR: ", 0), 0u) << err;
    // Both offsets lie inside the subject, but the end comes before the start.
    pairs[0] = {2, 1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(regsub_into(subject, "&", pairs, dest), RE_ERR_INTERNAL);
    testing::internal::GetCapturedStderr();
    // A template that names no group does not look at the pairs.
    EXPECT_EQ(regsub_into(subject, "plain", pairs, dest), 1);
    EXPECT_STREQ(dest, "plain");
}

TEST(RegexSubst, MissingArguments) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "a"), 0);
    char* out = nullptr;
    MATCH_PAIR pairs[10];
    testing::internal::CaptureStderr();
    EXPECT_EQ(regsub(nullptr, "a", "&", &out), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(regsub(re, nullptr, "&", &out), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(regsub(re, "a", nullptr, &out), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(regsub(re, "a", "&", nullptr), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(regsub_length(re, "a", "&", nullptr), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(regsub_into("a", "&", pairs, nullptr), RE_ERR_INVALID_ARGUMENT);
    // All three functions report the same text, so six calls give six equal lines.
    std::string line = "REGEXP ERROR: NULL parameter to regsub\n";
    std::string expected;
    for (int i = 0; i < 6; i++) expected += line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(out, nullptr);
    re_free(re);
}

}  // namespace
