// The bytes of compiled programs and the search hints taken from them.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares compiled programs byte for byte with expected layouts, then checks the size limit and
// the hints stored beside the program. A program is one leading byte followed by nodes, and a
// node's distance is counted from its own opcode, forward except for OP_BACK, which counts
// backward. The bytes are copied into a vector before re_free, so the comparisons do not depend on
// the compiled pattern's lifetime. A pattern that fails to compile is reported and yields an empty
// vector, so the caller's comparison fails as well.
std::vector<int> program_of(const char* pattern) {
    regexp* re = nullptr;
    EXPECT_EQ(re_comp_w(&re, pattern), 0) << pattern;
    if (!re) return {};
    std::vector<int> bytes(re->program, re->program + re->program_size);
    re_free(re);
    return bytes;
}

struct PROGRAM_CASE {
    const char* pattern;
    std::vector<int> bytes;
};

// Each program was laid out by hand: node = opcode, distance (high 7 bits,
// low 8 bits), operand.
TEST(RegexProgram, BytesOfSmallPatterns) {
    // Offsets for "a|b": the first BRANCH at 1 plus 8 reaches the second BRANCH at 9, and that one
    // plus 8 reaches END at 17. Both literals also lead to 17, the first as 4 + 13 and the second
    // as 12 + 5, so either alternative continues after the whole choice. In "a*" the operand of
    // STAR has distance 0, since STAR itself carries the link to END. In "(ab)*" the BACK at 22
    // goes back 18 to the BRANCH at 4, which chooses again between another round and NOTHING.
    const PROGRAM_CASE cases[] = {
        {"abc", {0x9C,
                 OP_BRANCH, 0, 10,
                 OP_LITERAL, 0, 7, 'a', 'b', 'c', 0,
                 OP_END, 0, 0}},
        {"a*", {0x9C,
                OP_BRANCH, 0, 11,
                OP_STAR, 0, 8,
                OP_LITERAL, 0, 0, 'a', 0,
                OP_END, 0, 0}},
        {"a|b", {0x9C,
                 OP_BRANCH, 0, 8,
                 OP_LITERAL, 0, 13, 'a', 0,
                 OP_BRANCH, 0, 8,
                 OP_LITERAL, 0, 5, 'b', 0,
                 OP_END, 0, 0}},
        {"\\d[^a-c]", {0x9C,
                       OP_BRANCH, 0, 14,
                       OP_CLASS, 0, 4, RE_CLASS_DIGIT,
                       OP_NONE_OF, 0, 7, 'a', 'b', 'c', 0,
                       OP_END, 0, 0}},
        {"\\W", {0x9C,
                 OP_BRANCH, 0, 7,
                 OP_CLASS, 0, 4, RE_CLASS_WORD | RE_CLASS_COMPLEMENT,
                 OP_END, 0, 0}},
        {"a?", {0x9C,
                OP_BRANCH, 0, 17,
                OP_BRANCH, 0, 8,
                OP_LITERAL, 0, 8, 'a', 0,
                OP_BRANCH, 0, 3,
                OP_NOTHING, 0, 3,
                OP_END, 0, 0}},
        // A group under "*": BRANCH(group, BACK), BRANCH(NOTHING).
        {"(ab)*", {0x9C,
                   OP_BRANCH, 0, 30,
                   OP_BRANCH, 0, 21,
                   OP_OPEN_1, 0, 3,
                   OP_BRANCH, 0, 9,
                   OP_LITERAL, 0, 6, 'a', 'b', 0,
                   OP_CLOSE_1, 0, 3,
                   OP_BACK, 0, 18,
                   OP_BRANCH, 0, 3,
                   OP_NOTHING, 0, 3,
                   OP_END, 0, 0}},
        // A group under "+": group, BRANCH(BACK to the group), BRANCH(NOTHING).
        {"(x)+", {0x9C,
                  OP_BRANCH, 0, 29,
                  OP_OPEN_1, 0, 3,
                  OP_BRANCH, 0, 8,
                  OP_LITERAL, 0, 5, 'x', 0,
                  OP_CLOSE_1, 0, 3,
                  OP_BRANCH, 0, 6,
                  OP_BACK, 0, 17,
                  OP_BRANCH, 0, 3,
                  OP_NOTHING, 0, 3,
                  OP_END, 0, 0}},
        {"^.$", {0x9C,
                 OP_BRANCH, 0, 12,
                 OP_LINE_START, 0, 3,
                 OP_ANY, 0, 3,
                 OP_LINE_END, 0, 3,
                 OP_END, 0, 0}},
        {"\\<a\\>", {0x9C,
                     OP_BRANCH, 0, 14,
                     OP_WORD_START, 0, 3,
                     OP_LITERAL, 0, 5, 'a', 0,
                     OP_WORD_END, 0, 3,
                     OP_END, 0, 0}},
    };
    for (const PROGRAM_CASE& c : cases) EXPECT_EQ(program_of(c.pattern), c.bytes) << c.pattern;
}

TEST(RegexProgram, GroupsFromTenCarryTheirNumber) {
    std::vector<int> bytes = program_of("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
    // The leading byte and the outer BRANCH take 4 bytes, nine groups take 14 each, group 10 takes
    // 16 and END takes 3: 4 + 126 + 16 + 3 = 149.
    ASSERT_EQ(bytes.size(), 149u);
    // Group 9 uses its own opcodes, group 10 the numbered ones.
    EXPECT_EQ(bytes[4 + 14 * 8], OP_OPEN_1 + 8);
    // The number 10 is an operand byte after the three header bytes, so the distance to the next
    // node is 4 instead of the 3 of OP_OPEN_1.
    const std::vector<int> group10 = {OP_OPEN_N, 0, 4, 10,
                                      OP_BRANCH, 0, 8,
                                      OP_LITERAL, 0, 5, 'j', 0,
                                      OP_CLOSE_N, 0, 4, 10,
                                      OP_END, 0, 0};
    // Group 10 begins at 4 + 9 * 14 = 130.
    EXPECT_EQ(std::vector<int>(bytes.begin() + 130, bytes.end()), group10);
}

TEST(RegexProgram, LongDistancesUseBothBytes) {
    std::string pattern = "(" + std::string(300, 'x') + ")";
    std::vector<int> bytes = program_of(pattern.c_str());
    // OPEN_1 at 4, BRANCH at 7, LITERAL at 10 (304 bytes), CLOSE_1 at 314,
    // END at 317.
    ASSERT_EQ(bytes.size(), 320u);
    EXPECT_EQ(bytes[1], OP_BRANCH);
    // 316 is stored as the bytes 1 and 60, and 1 + 316 is the offset of END.
    EXPECT_EQ((bytes[2] << 8) | bytes[3], 316);
    EXPECT_EQ(bytes[7], OP_BRANCH);
    EXPECT_EQ((bytes[8] << 8) | bytes[9], 307);
    EXPECT_EQ(bytes[10], OP_LITERAL);
    // Three header bytes, 300 of text and the terminator make 304, so this node ends at 314, where
    // CLOSE_1 stands.
    EXPECT_EQ((bytes[11] << 8) | bytes[12], 304);
    EXPECT_EQ(bytes[314], OP_CLOSE_1);
}

TEST(RegexProgram, LargestProgramCompilesAndOneMoreByteDoesNot) {
    // Magic, BRANCH, LITERAL header, terminator and END: 11 bytes around the text.
    std::string fits(RE_MAX_PROGRAM - 11, 'q');
    regexp* re = nullptr;
    // The limit is inclusive: a program of exactly RE_MAX_PROGRAM bytes is accepted and can still
    // be searched.
    ASSERT_EQ(re_comp_w(&re, fits.c_str()), 0);
    EXPECT_EQ(re->program_size, RE_MAX_PROGRAM);
    EXPECT_EQ(regexec(re, (fits + "!").c_str(), 0, nullptr), 1);
    re_free(re);

    std::string too_long = fits + "q";
    // The compiler reports the failure on stderr, so the capture has to begin before the call.
    testing::internal::CaptureStderr();
    regexp* none = nullptr;
    EXPECT_EQ(re_comp_w(&none, too_long.c_str()), RE_ERR_TOO_BIG);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "REGEXP ERROR: regexp too big\n");
    // The output pointer is still null after the failed compilation, so there is nothing to free.
    EXPECT_EQ(none, nullptr);
}

struct HINT_CASE {
    const char* pattern;
    // 0 when the compiler takes no single first byte.
    int first_char;
    int anchored;
    const char* required;  // null: none
};

TEST(RegexProgram, SearchHints) {
    // With a plain literal in front, first_char is set and no required literal is recorded.
    // Alternatives, a group or a repetition in front leave first_char at 0. In the rows that open
    // with a repetition the longest literal outside the groups is taken, so "x*ab*cd" gives "cd"
    // rather than "a", while "x*(abc)" gives none because its text is inside a group.
    const HINT_CASE cases[] = {
        {"abc", 'a', 0, nullptr},
        {"\\.out$", '.', 0, nullptr},
        {"^res", 0, 1, nullptr},
        {"a|b", 0, 0, nullptr},
        {"^a|b", 0, 0, nullptr},
        {"(ab)c", 0, 0, nullptr},
        {"ab*", 'a', 0, nullptr},
        {"x*abc", 0, 0, "abc"},
        {"a+xy", 0, 0, "xy"},
        {"x*ab*cd", 0, 0, "cd"},
        {"x*ab*c", 0, 0, "c"},  // equally long: the later one
        {"(a*)bcd", 0, 0, "bcd"},
        {"x*(abc)", 0, 0, nullptr},
        {"x?abc", 0, 0, nullptr},
    };
    for (const HINT_CASE& c : cases) {
        SCOPED_TRACE(c.pattern);
        regexp* re = nullptr;
        ASSERT_EQ(re_comp_w(&re, c.pattern), 0);
        EXPECT_EQ(re->first_char, c.first_char);
        EXPECT_EQ(re->anchored, c.anchored);
        if (!c.required) {
            EXPECT_EQ(re->required_literal, nullptr);
        } else {
            ASSERT_NE(re->required_literal, nullptr);
            EXPECT_STREQ(re->required_literal, c.required);
            EXPECT_EQ(re->required_length, static_cast<int>(strlen(c.required)));
            const char* begin = reinterpret_cast<const char*>(re->program);
            // The hint points into the program itself and is no separate copy, so it must not be
            // used after re_free.
            EXPECT_GE(re->required_literal, begin);
            EXPECT_LT(re->required_literal, begin + re->program_size);
        }
        re_free(re);
    }
}

}  // namespace
