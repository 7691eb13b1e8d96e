// The search's prefilters: what the compiler takes for each pattern (the
// bytes a match can start with and a literal every match holds), and that a
// search with them finds what a search without any hint finds.
#include "regex/regex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/regex/prefilter_cases.h"

namespace {

// The same compiled program with every search hint cleared: a try at
// every offset, no literal looked for first.
regexp without_hints(const regexp* re) {
    regexp plain = *re;
    plain.first_char = 0;
    plain.anchored = 0;
    plain.required_literal = nullptr;
    plain.required_length = 0;
    plain.must_literal[0] = 0;
    plain.must_length = 0;
    plain.start_filtered = 0;
    plain.end_filtered = 0;
    plain.lead_repeat = 0;
    plain.start_at_zero = 0;
    return plain;
}

// The bytes set in a table of 256, in order.
std::string bytes_of(const unsigned char* table) {
    std::string bytes;
    for (int c = 0; c < 256; c++)
        if (table[c]) bytes += static_cast<char>(c);
    return bytes;
}

struct FILTER_CASE {
    const char* pattern;
    const char* must;   // the literal every match holds; null: none
    bool filtered;      // a match can start only at some bytes
    std::string start;  // those bytes, in order ("\0" for the end)
    bool at_zero;       // or at offset 0 whatever the byte
};

TEST(RegexPrefilter, TakesTheStartBytesAndALiteralEveryMatchHolds) {
    const std::string digits = "0123456789";
    std::string every_byte;  // 1-255: anything but the end
    for (int c = 1; c < 256; c++) every_byte += static_cast<char>(c);
    const FILTER_CASE cases[] = {
        {"[0-9]+\\.[0-9]+", ".", true, digits, false},
        {"(^|_)config", "config", true, "_", true},
        {"^[a-z]+_[a-z]+\\.py$", ".py", true, "", true},
        {"\\.(c|h|cpp|hpp)$", ".", true, ".", false},
        {"(ab|cd)+e", "e", true, "ac", false},
        {"(abc)+d", "abc", true, "a", false},
        {"(ab)?cd", "cd", true, "ac", false},
        {"x*(yz)+(w|v)", "yz", true, "xy", false},
        {"x?y", "y", true, "xy", false},
        {"a*b", "b", true, "ab", false},
        {"(a|b*)c", "c", true, "abc", false},
        {"\\d$", nullptr, true, digits, false},
        {"a+", "a", true, "a", false},
        {"$", nullptr, true, std::string(1, '\0'), false},
        {"a|^b", nullptr, true, "a", true},
        {"\\<w", "w", true, "w", false},
        // After "^" a match starts at offset 0 only, whatever follows.
        {"(x|^)y*z", "z", true, "x", true},
        {"a(b)\\<c", "abc", true, "a", false},
        {"xa+y", "xa", true, "x", false},
        {"[a-z]+_config\\.ini$", "_config.ini", true, "abcdefghijklmnopqrstuvwxyz", false},
        {"abc|abd", nullptr, true, "a", false},
        // Patterns that match the empty string can start anywhere.
        {"", nullptr, false, "", false},
        {"a*", nullptr, false, "", false},
        {"a|", nullptr, false, "", false},
        {".*\\.tar\\.gz$", ".tar.gz", true, every_byte, false},
    };
    for (const FILTER_CASE& c : cases) {
        SCOPED_TRACE(c.pattern);
        regexp* re = nullptr;
        ASSERT_EQ(re_comp_w(&re, c.pattern), 0);
        EXPECT_EQ(std::string(re->must_literal), c.must ? c.must : "");
        EXPECT_EQ(re->must_length, static_cast<int>(strlen(re->must_literal)));
        EXPECT_EQ(re->start_filtered != 0, c.filtered);
        if (c.filtered) {
            EXPECT_EQ(bytes_of(re->start_bytes), c.start);
            EXPECT_EQ(re->start_at_zero != 0, c.at_zero);
        }
        re_free(re);
    }
}

TEST(RegexPrefilter, ComplementedSetsAndClassesStartAtEveryMember) {
    regexp* re = nullptr;
    ASSERT_EQ(re_comp_w(&re, "[^a-y]x"), 0);
    std::string start = bytes_of(re->start_bytes);
    EXPECT_EQ(start.size(), 255u - 25u);  // 1-255 without a-y
    EXPECT_EQ(start.find('\0'), std::string::npos);
    EXPECT_EQ(start.find('m'), std::string::npos);
    EXPECT_NE(start.find('z'), std::string::npos);
    EXPECT_NE(start.find('\xff'), std::string::npos);
    re_free(re);
    ASSERT_EQ(re_comp_w(&re, "\\W+x"), 0);
    start = bytes_of(re->start_bytes);
    EXPECT_EQ(start.find('_'), std::string::npos);
    EXPECT_NE(start.find('.'), std::string::npos);
    EXPECT_NE(start.find('\x80'), std::string::npos);
    re_free(re);
}

struct END_CASE {
    const char* pattern;
    bool filtered;    // every match ends at the end of the subject
    const char* end;  // the bytes it can end with
};

TEST(RegexPrefilter, TakesTheLastBytesOfMatchesThatEndAtTheEnd) {
    const END_CASE cases[] = {
        {"\\.out$", true, "t"},
        {"\\.(c|h|cpp|hpp)$", true, "chp"},
        {"[._-]v?[0-9]+$", true, "0123456789"},
        {"(ab)*c$", true, "c"},
        {"(c|dd*)$", true, "cd"},
        {"x[ab]*$", true, "abx"},  // no repetition: the x before it
        {"a$$", true, "a"},
        {"(a$|b$)", true, "ab"},
        // Not every match ends at the end, or a match may be empty there.
        {"out", false, ""},
        {"x$|y", false, ""},
        {"a*$", false, ""},
        {"$", false, ""},
        {"^$", false, ""},
        {"(a|$)", false, ""},
    };
    for (const END_CASE& c : cases) {
        SCOPED_TRACE(c.pattern);
        regexp* re = nullptr;
        ASSERT_EQ(re_comp_w(&re, c.pattern), 0);
        EXPECT_EQ(re->end_filtered != 0, c.filtered);
        if (c.filtered) {
            EXPECT_EQ(bytes_of(re->end_bytes), c.end);
        }
        re_free(re);
    }
}

// Every pattern over every subject: the result and every pair equal those
// of the search without hints.
TEST(RegexPrefilter, ResultsEqualTheSearchWithoutHints) {
    for (const char* pattern : prefilter_cases::patterns) {
        regexp* re = nullptr;
        ASSERT_EQ(re_comp_w(&re, pattern), 0) << pattern;
        regexp plain = without_hints(re);
        for (const char* subject : prefilter_cases::subjects) {
            SCOPED_TRACE(std::string("/") + pattern + "/ on \"" + subject + "\"");
            MATCH_PAIR with[4], without[4];
            int r = regexec(re, subject, 4, with);
            ASSERT_EQ(r, regexec(&plain, subject, 4, without));
            if (r != 1) continue;
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(with[i].start, without[i].start) << "group " << i;
                EXPECT_EQ(with[i].end, without[i].end) << "group " << i;
            }
        }
        re_free(re);
    }
}

}  // namespace
