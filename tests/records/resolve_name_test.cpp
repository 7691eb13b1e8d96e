// Logical names through soft-link files, in both forms.
#include <gtest/gtest.h>

#include <string>

#include "common/error_codes.h"
#include "records/resolve_name.h"
#include "tests/test_support.h"

namespace {

using test_support::TEMP_DIR;
using test_support::write_file;

// Checks both forms of noxta_resolve_name, the one that fills a char buffer and the one that
// assigns a std::string, against link files written to a temporary directory. A table pairs the
// contents of a file with the path expected from it; where there is no usable link, the logical
// name itself must come back, still with result 0. The other tests pin the cut to the buffer, how
// much of the line counts, and the codes for bad arguments.
struct LINK_CASE {
    const char* label;
    const char* contents;  // null: no such file
    const char* expected;  // null: the logical name itself
};

const LINK_CASE link_cases[] = {
    {"soft link", "<soft_link>../../projects/p/input_7.dat</soft_link>\n",
     "../../projects/p/input_7.dat"},
    {"trimmed and unescaped", "<soft_link>  ../p/a&amp;b.txt \t</soft_link>\r\n", "../p/a&b.txt"},
    {"text before the tag", "junk <soft_link>x.bin</soft_link>", "x.bin"},
    {"no end tag on the line", "<soft_link>x.bin\n</soft_link>\n", nullptr},
    {"no tag", "plain data 1 2 3\n", nullptr},
    {"tag on the second line", "first line\n<soft_link>x.bin</soft_link>\n", nullptr},
    {"empty file", "", nullptr},
    {"missing file", nullptr, nullptr},
};

TEST(ResolveName, SoftLinkCases) {
    TEMP_DIR dir;
    int i = 0;
    for (const LINK_CASE& tc : link_cases) {
        SCOPED_TRACE(tc.label);
        // The counter gives each row its own file name, so the missing-file row can't pick up a
        // file written by an earlier row.
        std::string logical = dir.file("logical_" + std::to_string(i++));
        if (tc.contents) write_file(logical, tc.contents);
        std::string expected = tc.expected ? tc.expected : logical;

        char out[1024];
        ASSERT_EQ(0, noxta_resolve_name(logical.c_str(), out, sizeof(out)));
        EXPECT_EQ(expected, out);

        // Starts non-empty to show that the result replaces the old text.
        std::string str = "previous";
        ASSERT_EQ(0, noxta_resolve_name(logical.c_str(), str));
        EXPECT_EQ(expected, str);
    }
}

TEST(ResolveName, OutputIsCutToItsBuffer) {
    TEMP_DIR dir;
    std::string link = dir.file("link");
    write_file(link, "<soft_link>abcdefghij</soft_link>\n");
    char out[5];
    ASSERT_EQ(0, noxta_resolve_name(link.c_str(), out, sizeof(out)));
    // Five bytes hold four characters and the terminating null; the cut is not an error.
    EXPECT_STREQ("abcd", out);

    // Cut after unescaping: an escaped path that fits is whole.
    write_file(link, "<soft_link>&lt;&amp;&#65;b</soft_link>\n");
    ASSERT_EQ(0, noxta_resolve_name(link.c_str(), out, sizeof(out)));
    EXPECT_STREQ("<&Ab", out);

    std::string missing = dir.file("no_such_file");
    char small[4];
    ASSERT_EQ(0, noxta_resolve_name(missing.c_str(), small, sizeof(small)));
    // The fallback to the logical name is cut too: size 4 leaves three characters.
    EXPECT_EQ(missing.substr(0, 3), small);
}

TEST(ResolveName, OnlyTheFirst511CharactersOfTheLineCount) {
    TEMP_DIR dir;
    struct {
        size_t length;
        // 11 + 499 + 1 = 511 just fits. With 500 the '<' is character 512, so no end is found and
        // the logical name comes back.
        bool resolves;
    } cases[] = {{480, true}, {499, true}, {500, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.length);
        std::string link = dir.file("link" + std::to_string(tc.length));
        std::string target(tc.length, 'p');
        // 11 bytes of start tag, the path, and the '<' that ends it.
        write_file(link, "<soft_link>" + target + "</soft_link>\n");
        std::string expected = tc.resolves ? target : link;
        std::string str;
        ASSERT_EQ(0, noxta_resolve_name(link.c_str(), str));
        EXPECT_EQ(expected, str);
        char out[1024];
        ASSERT_EQ(0, noxta_resolve_name(link.c_str(), out, sizeof(out)));
        EXPECT_EQ(expected, out);
    }
}

TEST(ResolveName, BadArguments) {
    char out[16] = "unchanged";
    std::string str = "unchanged";
    EXPECT_EQ(ERR_NULL_POINTER, noxta_resolve_name(nullptr, out, sizeof(out)));
    EXPECT_EQ(ERR_NULL_POINTER, noxta_resolve_name(nullptr, str));
    EXPECT_EQ(ERR_NULL_POINTER, noxta_resolve_name("x", nullptr, 16));
    EXPECT_EQ(ERR_INVALID_PARAM, noxta_resolve_name("x", out, 0));
    // A refused call must leave the output as it was.
    EXPECT_STREQ("unchanged", out);
    EXPECT_EQ("unchanged", str);
}

}  // namespace
