// The engine against POSIX regexec (extended syntax) on patterns that mean
// the same in both: whether a subject matches, and where the leftmost
// match starts (POSIX takes the longest match, this engine the first, so
// the ends may differ).
#include <regex.h>

#include "regex/regex.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/regex/prefilter_cases.h"

namespace {

TEST(RegexPosixAgreement, MatchesAndStartsWherePosixRegexecDoes) {
    for (const char* pattern : prefilter_cases::patterns) {
        regexp* re = nullptr;
        ASSERT_EQ(re_comp_w(&re, pattern), 0) << pattern;
        regex_t posix;
        ASSERT_EQ(regcomp(&posix, pattern, REG_EXTENDED), 0) << pattern;
        for (const char* subject : prefilter_cases::subjects) {
            SCOPED_TRACE(std::string("/") + pattern + "/ on \"" + subject + "\"");
            MATCH_PAIR ours[1];
            regmatch_t theirs[1];
            int r = regexec(re, subject, 1, ours);
            bool posix_found = regexec(&posix, subject, 1, theirs, 0) == 0;
            ASSERT_EQ(r == 1, posix_found);
            if (posix_found) {
                EXPECT_EQ(ours[0].start, theirs[0].rm_so);
            }
        }
        regfree(&posix);
        re_free(re);
    }
}

}  // namespace
