// Member names: which ones may be extracted, and how file names are stored.
#include <gtest/gtest.h>

#include <string>

#include "zip/zip_engine.h"

struct NAME_CASE {
    std::string name;
    bool safe;
};

class ZipUnsafeName : public ::testing::TestWithParam<NAME_CASE> {};

// A null reason means the name may be extracted. The name goes in as pointer and length, not as a
// C string, so a NUL inside it reaches the check along with what follows.
TEST_P(ZipUnsafeName, KeepsMembersInsideTheTarget) {
    const NAME_CASE& c = GetParam();
    const char* why = zip_unsafe_name_reason(c.name.data(), c.name.size());
    EXPECT_EQ(why == nullptr, c.safe) << "name: " << c.name << " reason: " << (why ? why : "-");
}

// A ".." component is refused even where the path would stay inside, as in "a/../b", while dots
// within a longer name, as in "a..b", pass. Components of only dots and spaces with two or more
// dots, such as "...", ".. " or ". .", are refused too; "." and ". " pass. The length 7 keeps the
// "/../x" behind the NUL in the string.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipUnsafeName,
    ::testing::Values(NAME_CASE{"a.txt", true}, NAME_CASE{"dir/sub/a.txt", true},
                      NAME_CASE{"dir/", true}, NAME_CASE{"a..b", true}, NAME_CASE{"..a", true},
                      NAME_CASE{".hidden/x", true}, NAME_CASE{"a/./b", true},
                      NAME_CASE{"", false}, NAME_CASE{"/etc/passwd", false},
                      NAME_CASE{"\\windows\\x", false}, NAME_CASE{"C:x.txt", false},
                      NAME_CASE{"c:/x.txt", false}, NAME_CASE{"..", false},
                      NAME_CASE{"../x", false}, NAME_CASE{"a/../../x", false},
                      NAME_CASE{"a\\..\\..\\x", false}, NAME_CASE{"a/..", false},
                      NAME_CASE{"a/../b", false}, NAME_CASE{std::string("a\0/../x", 7), false},
                      NAME_CASE{".../x", false}, NAME_CASE{".. /x", false}, NAME_CASE{"a/. ./x", false},
                      NAME_CASE{"a/.../b", false}, NAME_CASE{"a b/x", true}, NAME_CASE{". /x", true}));

struct STORED_CASE {
    const char* path;
    bool junk;
    const char* stored;  // "" when the name cannot be stored
};

class ZipStoredName : public ::testing::TestWithParam<STORED_CASE> {};

TEST_P(ZipStoredName, StripsWhatMayNotBeStored) {
    const STORED_CASE& c = GetParam();
    char out[64];
    // The result is read by the returned length, so a name that cannot be stored must give 0 and
    // compares equal to "".
    size_t n = zip_stored_name(c.path, c.junk, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.stored) << c.path;
}

// Backslashes count as separators, and "dir/" with junked paths leaves nothing after its last
// slash. The last name exceeds the 64 bytes of out and must come back empty, not cut.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipStoredName,
    ::testing::Values(STORED_CASE{"a.out", true, "a.out"}, STORED_CASE{"dir/sub/a.out", true, "a.out"},
                      STORED_CASE{"C:\\slot\\res.txt", true, "res.txt"},
                      STORED_CASE{"./dir/a", false, "dir/a"}, STORED_CASE{"/abs/x", false, "abs/x"},
                      STORED_CASE{"d\\e\\f", false, "d/e/f"}, STORED_CASE{"dir/", true, ""},
                      STORED_CASE{"", false, ""},
                      STORED_CASE{"a-name-of-seventy-bytes-which-really-does-not-fit-into-the-buffer.txt", true,
                                  ""}));
