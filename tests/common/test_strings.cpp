// String helpers, the command-line splitter, local time texts and the
// error-code table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/strings.h"

namespace {

// Checks each helper mostly by a table of rows, with the row's input in the failure message.
// Helpers that work in place get a fresh writable copy of each literal, and marker bytes around
// the results show writes that go too far. The time tests turn a text back into seconds, so they
// hold in any time zone, and they copy a text before the next call, because the helper gives out
// one shared buffer.
struct COPY_CASE {
    const char* src;
    // The size counts the terminating zero: with 4, "abcdef" becomes "abc".
    size_t size;
    const char* expected;
    // The length of the whole source even when it was cut, so a result not below the size tells of
    // a cut: 6 against a size of 4.
    size_t result;
};

TEST(CopyTruncated, CutsTerminatesAndReturnsSourceLength) {
    const COPY_CASE cases[] = {
        {"abcdef", 4, "abc", 6},
        {"abc", 4, "abc", 3},
        {"abc", 3, "ab", 3},
        {"abc", 1, "", 3},
        {"", 1, "", 0},
        {"\xe9\xff", 8, "\xe9\xff", 2},
    };
    for (const COPY_CASE& c : cases) {
        char dst[16];
        // The largest size in the table is 8, so the marker looked at below lies inside the 16
        // bytes.
        memset(dst, 'Z', sizeof dst);
        EXPECT_EQ(copy_truncated(dst, c.src, c.size), c.result) << c.src << " size " << c.size;
        EXPECT_STREQ(dst, c.expected) << c.src << " size " << c.size;
        // Nothing is written past the given size.
        EXPECT_EQ(dst[c.size], 'Z');
    }
}

TEST(CopyTruncated, SizeZeroWritesNothing) {
    char dst[4] = {'Q', 'Q', 'Q', 'Q'};
    // With no room at all not even a terminator is stored, yet the source length still comes back.
    EXPECT_EQ(copy_truncated(dst, "abc", 0), 3u);
    EXPECT_EQ(dst[0], 'Q');
}

struct APPEND_CASE {
    const char* initial;
    const char* src;
    size_t size;
    const char* expected;
    // The length the joined text would have had: "ab" and "cdefgh" give 2 + 6 = 8, though a size
    // of 5 holds four characters.
    size_t result;
};

TEST(AppendTruncated, AppendsWhatFits) {
    const APPEND_CASE cases[] = {
        {"ab", "cd", 8, "abcd", 4},
        {"ab", "cdefgh", 5, "abcd", 8},
        {"abcd", "x", 5, "abcd", 5},  // already full: unchanged
        {"", "abc", 2, "a", 3},
        {"", "", 1, "", 0},
        {"abc", "", 4, "abc", 3},
    };
    for (const APPEND_CASE& c : cases) {
        char dst[16];
        memset(dst, 'Z', sizeof dst);
        strcpy(dst, c.initial);
        EXPECT_EQ(append_truncated(dst, c.src, c.size), c.result) << c.initial << "+" << c.src;
        EXPECT_STREQ(dst, c.expected) << c.initial << "+" << c.src;
    }
}

TEST(AppendTruncated, UnterminatedBufferIsLeftAlone) {
    char dst[6] = {'a', 'b', 'c', 'd', 'Z', 'Z'};
    // The first four bytes hold no zero, so the text there counts as long as the size: 4 + 2 = 6,
    // and nothing is appended.
    EXPECT_EQ(append_truncated(dst, "xy", 4), 6u);
    EXPECT_EQ(std::string(dst, 6), "abcdZZ");
}

TEST(FindIgnoringCase, FindsAtTheSameOffset) {
    const char* hay = "Hello World";
    // The result points into the caller's own text, not into a case-folded copy.
    EXPECT_EQ(find_ignoring_case(hay, "WORLD"), hay + 6);
    EXPECT_EQ(find_ignoring_case(hay, "hello"), hay);
    EXPECT_EQ(find_ignoring_case(hay, ""), hay);
    EXPECT_EQ(find_ignoring_case(hay, "worlds"), nullptr);
    // Bytes above 0x7F are not case-folded.
    EXPECT_EQ(find_ignoring_case("caf\xc9", "\xe9"), nullptr);
}

TEST(FindIgnoringCase, LooksOnlyAtTheFirst1023Bytes) {
    std::string fits(1020, 'a');
    fits += "XYZ";  // ends at byte 1022
    EXPECT_EQ(find_ignoring_case(fits.c_str(), "xyz"), fits.c_str() + 1020);
    std::string beyond(1021, 'a');
    beyond += "XYZ";  // ends at byte 1023, past the cut
    EXPECT_EQ(find_ignoring_case(beyond.c_str(), "xyz"), nullptr);
    // A needle is cut the same way, so an over-long needle still matches.
    std::string long_needle(1100, 'B');
    std::string hay(1100, 'b');
    EXPECT_EQ(find_ignoring_case(hay.c_str(), long_needle.c_str()), hay.c_str());
}

TEST(CopyDown, ClosesAGapInsideABuffer) {
    char buf[] = "--hello";
    // Source and destination overlap, which strcpy does not allow: "hello" and its zero move two
    // places down.
    copy_down(buf, buf + 2);
    EXPECT_STREQ(buf, "hello");
    char same[] = "same";
    copy_down(same, same);
    EXPECT_STREQ(same, "same");
}

TEST(IsXmlSpace, OnlyTheSixAsciiSpaces) {
    for (int c = 0; c < 256; c++) {
        bool expected = c == ' ' || (c >= 0x09 && c <= 0x0D);
        EXPECT_EQ(is_xml_space(c), expected) << "byte " << c;
    }
    // A plain char holding 0xA0 is negative on most targets: never space.
    EXPECT_FALSE(is_xml_space((char)0xA0));
    // A stream read gives -1 at its end, so the end must not pass for white space either.
    EXPECT_FALSE(is_xml_space(-1));
}

TEST(TrimWhitespace, BothEndsInPlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"\ta b\n", "a b"},
        {"\xa0x", "\xa0x"},  // 0xA0 is not white space
        {"x\xa0 ", "x\xa0"},
        {"   ", ""},
        {"", ""},
        {"\v\fa\r", "a"},
        {"abc", "abc"},
    };
    for (const auto& c : cases) {
        char buf[32];
        strcpy(buf, c.first);
        trim_whitespace(buf);
        EXPECT_STREQ(buf, c.second) << "input [" << c.first << "]";
    }
}

struct SPLIT_CASE {
    const char* line;
    std::vector<std::string> args;
};

TEST(SplitCommandLine, States) {
    // A quote opens a quoted word only at the start of a word, so x"y z" splits at the space and
    // keeps its quotes. A closing quote ends the word even when no space follows, a quote left
    // open takes the rest of the line, and the other kind of quote inside is plain text.
    const SPLIT_CASE cases[] = {
        {"wrapper.exe --nthreads 4", {"wrapper.exe", "--nthreads", "4"}},
        {"a 'b c' \"d e\"f", {"a", "b c", "d e", "f"}},
        {"x\"y z\"", {"x\"y", "z\""}},
        {"\"abc", {"abc"}},
        {"'abc def", {"abc def"}},
        {"   \t \n", {}},
        {"", {}},
        {"'it''s'", {"it", "s"}},
        {"a\"b'c d", {"a\"b'c", "d"}},
        {"'a \"b\" c'", {"a \"b\" c"}},
        {"\"a 'b' c\"", {"a 'b' c"}},
        {"''", {""}},
        {"a\tb\nc\vd\fe\rf", {"a", "b", "c", "d", "e", "f"}},
        {"\xe9t\xe9 \xa0x", {"\xe9t\xe9", "\xa0x"}},
        {"  lead  trail  ", {"lead", "trail"}},
    };
    for (const SPLIT_CASE& c : cases) {
        char line[64];
        strcpy(line, c.line);
        char* argv[16];
        int n = split_command_line(line, argv, 16);
        ASSERT_EQ(n, (int)c.args.size()) << "line [" << c.line << "]";
        for (int i = 0; i < n; i++) EXPECT_EQ(argv[i], c.args[i]) << "line [" << c.line << "] arg " << i;
        // The null after the last word takes a place too, so 16 places hold at most 15 words.
        EXPECT_EQ(argv[n], nullptr);
    }
}

TEST(SplitCommandLine, StopsAtTheVectorsLastPlace) {
    char line[] = "a b c d e";
    char* argv[3];
    EXPECT_EQ(split_command_line(line, argv, 3), 2);
    EXPECT_STREQ(argv[0], "a");
    EXPECT_STREQ(argv[1], "b");
    EXPECT_EQ(argv[2], nullptr);

    char one[] = "a b";
    char* single[1] = {one};
    // One place has room for the null alone, so no word is given although the line has two.
    EXPECT_EQ(split_command_line(one, single, 1), 0);
    EXPECT_EQ(single[0], nullptr);

    char none[] = "a";
    char* untouched[1] = {none};
    // With no places even the null is left out, and the entry keeps its old pointer.
    EXPECT_EQ(split_command_line(none, untouched, 0), 0);
    EXPECT_EQ(untouched[0], none);
}

TEST(SplitCommandLine, ProgramLineHoldsAtMost99Words) {
    std::string text;
    for (int i = 0; i < 150; i++) text += "w" + std::to_string(i) + " ";
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    char* argv[100];
    ASSERT_EQ(split_command_line(line.data(), argv, 100), 99);
    EXPECT_STREQ(argv[98], "w98");
    EXPECT_EQ(argv[99], nullptr);
}

// Gives 0 to 11 as tm_mon counts months, or -1 for a name that is not one of these exact
// spellings.
int month_number(const std::string& name) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; i++) {
        if (name == months[i]) return i;
    }
    return -1;
}

// Reads a "%d-%b-%Y %H:%M:%S" text back into seconds through mktime, which
// holds whatever time zone the test runs in.
time_t parse_local_time(const char* text) {
    int day, year, hour, minute, second;
    char month[8];
    // The width of 3 keeps the month within its buffer, and a text lacking one of the six fields
    // gives -1.
    if (sscanf(text, "%d-%3s-%d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6) return -1;
    struct tm tm = {};
    tm.tm_mday = day;
    tm.tm_mon = month_number(month);
    tm.tm_year = year - 1900;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Minus one lets mktime find out whether daylight saving time holds; a zero would put summer
    // times an hour off in zones that have it.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

TEST(LocalTimeText, IsTheLocalTimeOfTheWholeSecond) {
    const double times[] = {1700000000.0, 1700000000.9, 1234567890.5, 86400.0 * 365 * 30};
    for (double t : times) {
        const char* text = local_time_text(t);
        EXPECT_EQ(strlen(text), strlen("14-Nov-2023 22:13:20")) << text;
        // The cast drops the fraction, so 1700000000.9 has to read back as 1700000000, not as the
        // second after.
        EXPECT_EQ(parse_local_time(text), (time_t)t) << text;
    }
    // Held in a string of its own, because the next call overwrites the buffer the result points
    // to.
    std::string whole = local_time_text(1700000000.0);
    EXPECT_EQ(whole, local_time_text(1700000000.99));
}

TEST(LocalTimeText, OneStaticBufferOverwrittenByEachCall) {
    const char* first = local_time_text(1000000000.0);
    std::string first_text = first;
    const char* second = local_time_text(1500000000.0);
    EXPECT_EQ(first, second);
    EXPECT_NE(first_text, second);
}

TEST(LocalTimeText, ImpossibleTimesGiveAnEmptyText) {
    EXPECT_STREQ(local_time_text(std::nan("")), "");
    // 1e300 seconds is far beyond what a 64-bit time can hold.
    EXPECT_STREQ(local_time_text(1e300), "");
}

struct ERROR_CASE {
    int code;
    const char* name;
    // Empty for code -220, which has a name but no text. Codes outside the table, 0 and the
    // positive 108 among them, give empty strings and not null, which EXPECT_STREQ would tell
    // apart.
    const char* text;
};

TEST(ErrorCodes, TableOfNamesAndTexts) {
    const ERROR_CASE cases[] = {
        {-101, "ERR_MALLOC_FAILED", "malloc() failed"},
        {-103, "ERR_WRITE_FAILED", "write() failed"},
        {-108, "ERR_FOPEN_FAILED", "fopen() failed"},
        {-110, "ERR_UNLINK_FAILED", "unlink() failed"},
        {-112, "ERR_XML_SYNTAX", "unexpected XML tag or syntax"},
        {-116, "ERR_NULL_POINTER", "unexpected null pointer"},
        {-118, "ERR_BUFFER_OVERFLOW", "buffer overflow"},
        {-124, "ERR_THREAD_FAILURE", "thread failure"},
        {-132, "ERR_GETRUSAGE_FAILED", "getrusage() failed"},
        {-143, "ERR_READDIR_FAILED", "readdir() failed"},
        {-148, "ERR_EXEC_FAILED", "exec() failed"},
        {-161, "ERR_NOT_FOUND", "not found"},
        {-178, "ERR_INVALID_PARAM", "invalid parameter"},
        {-191, "ERR_NO_OPTION", "no option"},
        {-197, "ERR_ABORTED_VIA_GUI", "result aborted via GUI"},
        {-220, "ERR_DUPLICATE_ENTRY", ""},
        {0, "", ""},
        {-1, "", ""},
        {-999, "", ""},
        {108, "", ""},
    };
    for (const ERROR_CASE& c : cases) {
        EXPECT_STREQ(error_code_name(c.code), c.name) << c.code;
        EXPECT_STREQ(error_code_text(c.code), c.text) << c.code;
    }
    // The rows above use bare numbers, so the constants need a check of their own against them.
    EXPECT_EQ(ERR_FOPEN_FAILED, -108);
    EXPECT_EQ(ERR_XML_SYNTAX, -112);
}

}  // namespace
