// Hostile and damaged archives: refused with a status, nothing written
// outside the target, and (for refusals) nothing written at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/zip/test_zip_support.h"
#include "zip/zip_engine.h"

namespace fs = std::filesystem;

// Everything below dir except the archive itself.
static std::vector<std::string> written_files(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // generic_string puts forward slashes on every platform, so one expected value fits all of
        // them.
        std::string rel = fs::relative(e.path(), dir).generic_string();
        if (rel != "evil.zip") out.push_back(rel);
    }
    // Directory iteration has no fixed order; sorting makes the lists comparable.
    std::sort(out.begin(), out.end());
    return out;
}

static TEST_MEMBER member(const std::string& name, const std::string& data) {
    TEST_MEMBER m;
    m.name = name;
    m.data = data;
    return m;
}

struct HOSTILE_CASE {
    const char* label;
    TEST_MEMBER bad;
    int status;
};

class ZipHostile : public ::testing::TestWithParam<HOSTILE_CASE> {};

TEST_P(ZipHostile, IsRefusedBeforeAnythingIsWritten) {
    ZIP_TEST_DIR dir;
    // The refused member comes last, after a harmless one.
    std::vector<TEST_MEMBER> members = {member("good.txt", "fine"), GetParam().bad};
    write_file(dir / "evil.zip", build_test_archive(members));
    // The target lies two levels down so that "../../evil.txt" would land in dir itself, where
    // written_files sees it.
    EXPECT_EQ(unzip_into(dir / "evil.zip", dir / "slot/target"), GetParam().status);
    // An empty list shows that the members were all checked before the first write: extracting one
    // by one would have left slot/target/good.txt. Directories are listed too, so even slot must
    // not have been made.
    EXPECT_EQ(written_files(dir.path), std::vector<std::string>{});
}

// These helpers take the member by value and return the changed copy, so calls can be nested
// inside the table's initialisers.
static TEST_MEMBER with_flags(TEST_MEMBER m, uint16_t flags) {
    m.flags = flags;
    return m;
}
static TEST_MEMBER with_method(TEST_MEMBER m, uint16_t method) {
    m.method = method;
    return m;
}
static TEST_MEMBER with_external(TEST_MEMBER m, uint32_t external) {
    m.external = external;
    return m;
}

// The names are refused in both slash styles and with a drive letter on every platform, not just
// where they would work. For the symlink row, ZIP keeps the Unix mode in the upper 16 bits of the
// external attributes, hence 0120777 << 16, and the member's data is the link's destination.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipHostile,
    ::testing::Values(
        HOSTILE_CASE{"climb", member("../../evil.txt", "x"), ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"climb_inside", member("sub/../../../evil.txt", "x"), ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"climb_backslash", member("..\\..\\evil.txt", "x"), ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"absolute", member("/tmp/noxta_zip_absolute_evil.txt", "x"), ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"absolute_backslash", member("\\evil.txt", "x"), ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"drive", member("C:evil.txt", "x"), ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"drive_absolute", member("c:/evil.txt", "x"), ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"symlink", with_external(member("link", "../../outside"), 0120777u << 16),
                     ZIP_UNSAFE_MEMBER},
        HOSTILE_CASE{"encrypted", with_flags(member("secret.txt", "xxxxxxxxxxxx"), 1), ZIP_UNSUPPORTED},
        HOSTILE_CASE{"bzip2", with_method(member("b.txt", "xyz"), 12), ZIP_UNSUPPORTED}),
    [](const ::testing::TestParamInfo<HOSTILE_CASE>& i) { return std::string(i.param.label); });

TEST(ZipHostile, AbsoluteNameIsNotWrittenAnywhere) {
    ZIP_TEST_DIR dir;
    // host_path drops Wine's "Z:", so there the name starts with a slash. It points into the test
    // directory, where a write would succeed and be noticed.
    std::string outside = host_path(dir / "outside.txt");
    write_file(dir / "evil.zip", build_test_archive({member(outside, "x")}));
    EXPECT_EQ(unzip_into(dir / "evil.zip", dir / "target"), ZIP_UNSAFE_MEMBER);
    EXPECT_FALSE(file_exists(dir / "outside.txt"));
    // This name belongs to the table's "absolute" row, whose file would land beyond what
    // written_files lists.
    EXPECT_FALSE(file_exists("/tmp/noxta_zip_absolute_evil.txt"));
}

TEST(ZipHostile, SymbolicLinkMadeByInfoZipIsRefused) {
    if (!host_tools_available()) GTEST_SKIP() << "Info-ZIP zip of the host cannot be run from here";
    ZIP_TEST_DIR dir;
    std::string h = "'" + host_path(dir.path) + "'";
    // With -y zip stores the link itself instead of following it, which matters here because
    // ../outside does not exist.
    ASSERT_EQ(run_host_shell("cd " + h + " && mkdir src && echo hi > src/a.txt && ln -s ../outside "
                             "src/link && cd src && zip -qy ../evil.zip a.txt link"),
              0);
    EXPECT_EQ(unzip_into(dir / "evil.zip", dir / "target"), ZIP_UNSAFE_MEMBER);
    EXPECT_FALSE(file_exists(dir / "target/a.txt"));
    EXPECT_FALSE(file_exists(dir / "target/link"));
    // Wine cannot delete a dangling host link; the host's shell can.
    run_host_shell("rm -f " + h + "/src/link");
}

// Damaged archives: each fails with a status and leaves no damaged file.
TEST(ZipDamaged, BadCrcFailsAndRemovesTheMember) {
    // Stored and deflated data both need the check, and a fresh directory each time keeps one
    // round's files from the other.
    for (bool deflate : {false, true}) {
        ZIP_TEST_DIR dir;
        TEST_MEMBER bad = member("bad.txt", sample_text(10000, 5));
        bad.deflate = deflate;
        bad.crc_delta = 1;
        write_file(dir / "evil.zip", build_test_archive({bad}));
        EXPECT_EQ(unzip_into(dir / "evil.zip", dir / "target"), ZIP_BAD_CRC);
        // A checksum is known only after the last byte is unpacked, so the output may already
        // exist by then and has to be removed again.
        EXPECT_FALSE(file_exists(dir / "target/bad.txt"));
    }
}

// The ZipCut table works with fixed offsets into this archive: cut_data removes bytes 20000 to
// 29999 and garbled_data overwrites 100 to 4999. Much smaller samples would leave those positions
// outside the string.
static std::string valid_archive() {
    TEST_MEMBER a = member("a.txt", sample_text(50000, 6));
    a.deflate = true;
    TEST_MEMBER b = member("b.bin", sample_binary(30000, 7));
    return build_test_archive({a, b});
}

struct CUT_CASE {
    const char* label;
    std::string (*damage)(std::string);
};

class ZipCut : public ::testing::TestWithParam<CUT_CASE> {};

TEST_P(ZipCut, FailsWithoutCrashing) {
    ZIP_TEST_DIR dir;
    write_file(dir / "evil.zip", GetParam().damage(valid_archive()));
    int status = unzip_into(dir / "evil.zip", dir / "target");
    // Damage may be noticed at different stages, so no particular status is required.
    EXPECT_NE(status, ZIP_OK);
    // rfind with position 0 can match only at the start, which makes this a prefix test. Paths
    // under target are accepted, since a member may be unpacked before the damage is met.
    for (const std::string& f : written_files(dir.path)) EXPECT_EQ(f.rfind("target", 0), 0u) << f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipCut,
    ::testing::Values(
        CUT_CASE{"truncated_half", [](std::string s) { return s.substr(0, s.size() / 2); }},
        CUT_CASE{"truncated_end", [](std::string s) { return s.substr(0, s.size() - 5); }},
        CUT_CASE{"empty", [](std::string) { return std::string(); }},
        // Bytes of the central directory cut out; the end record stays.
        CUT_CASE{"cut_directory", [](std::string s) { return s.erase(s.size() - 22 - 40, 20); }},
        // The member data cut, the directory kept.
        CUT_CASE{"cut_data", [](std::string s) { return s.erase(20000, 10000); }},
        // Deflate data overwritten with garbage.
        CUT_CASE{"garbled_data",
                 [](std::string s) {
                     // Starting at 100 spares the first local header, 30 fixed bytes plus the
                     // name, so the garbage falls into the compressed stream.
                     for (size_t i = 100; i < 5000; ++i) s[i] = (char)(i * 7);
                     return s;
                 }},
        // A directory that claims far more entries than it holds.
        CUT_CASE{"count_too_high",
                 [](std::string s) {
                     // The 22-byte end record holds its two entry counts at offsets 8 and 10,
                     // which are 14 and 12 bytes from the end. Setting the low bytes turns a count
                     // of 2 into 255.
                     s[s.size() - 12] = s[s.size() - 14] = (char)0xFF;
                     return s;
                 }}),
    [](const ::testing::TestParamInfo<CUT_CASE>& i) { return std::string(i.param.label); });
