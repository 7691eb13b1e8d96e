// Error results: compile errors, bad arguments, damaged programs, and the
// texts of the codes.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the regex calls into their error results and checks both the returned code and the exact
// text printed to stderr, which is captured around the calls. Bad patterns and null arguments go
// straight to the public functions. For damaged programs, a fixture compiles a good pattern, the
// test overwrites bytes of the program, and the search then runs on the result. The last tests
// cover the texts that re_error_text gives for the codes and how it cuts them.
struct COMPILE_ERROR_CASE {
    std::string pattern;
    int code;
    const char* message;
};

std::string many_groups(int n) {
    std::string p;
    for (int i = 0; i < n; i++) p += "(a)";
    return p;
}

// Each set is five bytes of pattern but covers 255 characters, so 130 of them name 33,150
// characters in only 650 bytes of pattern.
std::string big_sets(int n) {
    std::string p;
    for (int i = 0; i < n; i++) p += "[\x01-\xff]";
    return p;
}

TEST(RegexErrors, CompileErrorsReportMessageAndCode) {
    const COMPILE_ERROR_CASE cases[] = {
        {"[z-a]", RE_ERR_RANGE, "invalid [] range"},
        {"[a-z-9]", RE_ERR_RANGE, "invalid [] range"},
        {"a**", RE_ERR_QUANTIFIER, "nested *?+"},
        {"a+?", RE_ERR_QUANTIFIER, "nested *?+"},
        {"(ab)?*", RE_ERR_QUANTIFIER, "nested *?+"},
        {"*a", RE_ERR_QUANTIFIER, "?+* follows nothing"},
        {"a|+b", RE_ERR_QUANTIFIER, "?+* follows nothing"},
        {"(?a)", RE_ERR_QUANTIFIER, "?+* follows nothing"},
        {"(a*)*", RE_ERR_QUANTIFIER, "*+ operand could be empty"},
        {"(a|)+", RE_ERR_QUANTIFIER, "*+ operand could be empty"},
        {"()*", RE_ERR_QUANTIFIER, "*+ operand could be empty"},
        {"^*", RE_ERR_QUANTIFIER, "*+ operand could be empty"},
        {"\\<+", RE_ERR_QUANTIFIER, "*+ operand could be empty"},
        {"(ab", RE_ERR_PARENTHESES, "unterminated ()"},
        {"((a)", RE_ERR_PARENTHESES, "unterminated ()"},
        {"ab)", RE_ERR_PARENTHESES, "unmatched ()"},
        {"a\\", RE_ERR_ESCAPE, "trailing \\"},
        {"\\", RE_ERR_ESCAPE, "trailing \\"},
        {"[ab", RE_ERR_BRACKETS, "unmatched []"},
        {"[]", RE_ERR_BRACKETS, "unmatched []"},
        {"[a-", RE_ERR_BRACKETS, "unmatched []"},
        {many_groups(256), RE_ERR_INTERNAL, "Too many ()"},
        {big_sets(130), RE_ERR_TOO_BIG, "regexp too big"},
    };
    for (const COMPILE_ERROR_CASE& c : cases) {
        // The generated patterns are hundreds of characters long, so the trace shows the message
        // instead.
        SCOPED_TRACE(c.pattern.size() < 40 ? c.pattern : c.message);
        // The variable's own address serves as a non-null marker that no compile would return. It
        // is only compared, never dereferenced.
        regexp* sentinel = reinterpret_cast<regexp*>(&sentinel);
        regexp* re = sentinel;
        testing::internal::CaptureStderr();
        EXPECT_EQ(re_comp_w(&re, c.pattern.c_str()), c.code);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("REGEXP ERROR: ") + c.message + "\n");
        EXPECT_EQ(re, sentinel);  // left untouched
    }
}

TEST(RegexErrors, MissingArguments) {
    regexp* re = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(re_comp_w(nullptr, "a"), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(re_comp_w(&re, nullptr), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(re, nullptr);
    EXPECT_EQ(regexec(nullptr, "a", 0, nullptr), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(re_nsubexp(nullptr), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "REGEXP ERROR: Invalid out regexp pointer\n"
              "REGEXP ERROR: Invalid expression\n"
              "REGEXP ERROR: NULL argument to regexec\n"
              "REGEXP ERROR: NULL argument to re_nsubexp\n");

    // With a valid program, the null subject is the only reason left for a refusal.
    ASSERT_EQ(re_comp_w(&re, "a"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(regexec(re, nullptr, 0, nullptr), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "REGEXP ERROR: NULL argument to regexec\n");
    re_free(re);
    re_free(nullptr);
}

// A compiled pattern whose bytes a test may damage.
struct RegexDamaged : testing::Test {
    regexp* re = nullptr;
    void compile(const char* pattern) { ASSERT_EQ(re_comp_w(&re, pattern), 0); }
    // Also runs when compile failed; re is then still null, which re_free accepts.
    void TearDown() override { re_free(re); }
    // Returns the result of regexec and stores what it printed in err, so one call can be checked
    // for both.
    int search(const char* subject, std::string* err) {
        MATCH_PAIR pair;
        testing::internal::CaptureStderr();
        int r = regexec(re, subject, 1, &pair);
        *err = testing::internal::GetCapturedStderr();
        return r;
    }
};

TEST_F(RegexDamaged, WrongMagicByteIsRefusedEverywhere) {
    compile("a");
    re->program[0] = 0x9D;
    std::string err;
    EXPECT_EQ(search("a", &err), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(err, "REGEXP ERROR: corrupted regexp\n");
    testing::internal::CaptureStderr();
    // The wording differs by call: re_nsubexp says "corrupted", the two substitution calls say
    // "damaged".
    EXPECT_EQ(re_nsubexp(re), RE_ERR_INVALID_ARGUMENT);
    char* out = nullptr;
    EXPECT_EQ(regsub(re, "a", "&", &out), RE_ERR_INVALID_ARGUMENT);
    MATCH_PAIR pairs[10];
    EXPECT_EQ(regsub_length(re, "a", "&", pairs), RE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "REGEXP ERROR: corrupted regexp\n"
              "REGEXP ERROR: damaged regexp\n"
              "REGEXP ERROR: damaged regexp\n");
    EXPECT_EQ(out, nullptr);
}

TEST_F(RegexDamaged, UnknownOpcodeEndsTheSearch) {
    compile("a|b");  // no hints: every offset is tried
    // Byte 4 holds an opcode; the link to the next node follows in bytes 5 and 6.
    re->program[4] = 15;
    std::string err;
    // Going on to offset 1 would meet the same opcode and print a second line. The single line
    // shows that the search ends at offset 0.
    EXPECT_EQ(search("xb", &err), RE_ERR_INTERNAL);
    EXPECT_EQ(err, "REGEXP ERROR: regexp corruption\n");
}

TEST_F(RegexDamaged, ChainWithoutEndInAnchoredSearchIsTheResult) {
    compile("^a");
    re->program[5] = re->program[6] = 0;  // OP_LINE_START loses its next node
    std::string err;
    // The anchor allows one attempt only, so its error becomes the result of the whole search.
    EXPECT_EQ(search("a", &err), RE_ERR_INTERNAL);
    EXPECT_EQ(err, "REGEXP ERROR: corrupted pointers\n");
}

TEST_F(RegexDamaged, ErrorAtAFirstCharacterPositionCountsAsNoMatch) {
    compile("ab");
    re->program[5] = re->program[6] = 0;
    std::string err;
    // The 'a' at offsets 1 and 3 gives two attempts. Each prints its error and counts as a failed
    // position, so the result is 0, not an error code.
    EXPECT_EQ(search("xabab", &err), 0);
    EXPECT_EQ(err, "REGEXP ERROR: corrupted pointers\nREGEXP ERROR: corrupted pointers\n");
}

TEST_F(RegexDamaged, RepetitionOfAComplexNodeCountsZero) {
    compile("a*");
    // Guards the layout this test relies on: the repeated node starts at byte 7, right after the
    // opcode and link of the repetition.
    ASSERT_EQ(re->program[7], OP_LITERAL);
    re->program[7] = OP_BRANCH;
    MATCH_PAIR pair;
    testing::internal::CaptureStderr();
    // Undamaged, the pattern would match from 0 to 2. The bad node counts as zero repetitions,
    // which the star allows, so the search succeeds with an empty match at 0.
    EXPECT_EQ(regexec(re, "aa", 1, &pair), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "REGEXP ERROR: internal error: bad call of regrepeat\n");
    EXPECT_EQ(pair.start, 0);
    EXPECT_EQ(pair.end, 0);
}

// Codes are plain numbers here, so renumbering the constants shows up. Zero and positive codes
// mean no error; an unknown negative code is printed without its sign in hexadecimal, so -100
// gives 0x64.
TEST(RegexErrors, ErrorTexts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "no errors detected"},
        {7, "no errors detected"},
        {-1, "invalid argument"},
        {-2, "regular expression too big"},
        {-3, "out of memory"},
        {-4, "parenteses () not balanced"},
        {-5, "invalid character range"},
        {-6, "brackets [] not balanced"},
        {-7, "quantifier operator invalid"},
        {-8, "invalid escape \\ sequence"},
        {-99, "internal error!"},
        {-9, "unknown error code (0x9)!"},
        {-100, "unknown error code (0x64)!"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        EXPECT_EQ(re_error_text(c.code, nullptr, buffer, sizeof buffer), strlen(c.text));
        EXPECT_STREQ(buffer, c.text) << c.code;
    }
}

TEST(RegexErrors, ErrorTextIsCutToTheBuffer) {
    char buffer[5] = "xxxx";
    // Size 0 writes nothing, not even a terminating null.
    re_error_text(-1, nullptr, buffer, 0);
    EXPECT_STREQ(buffer, "xxxx");
    // The result is the full length, 16, although only four characters and the null fit. A caller
    // can compare it with the buffer size to notice a cut.
    EXPECT_EQ(re_error_text(-1, nullptr, buffer, sizeof buffer), strlen("invalid argument"));
    EXPECT_STREQ(buffer, "inva");
    // Size 1 has room for the null alone.
    re_error_text(-1000, nullptr, buffer, 1);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
