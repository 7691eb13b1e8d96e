// Interoperation with Info-ZIP: archives made by zip extract to the same
// bytes, and archives made by the engine pass unzip -t and extract with
// unzip to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/zip/test_zip_support.h"
#include "zip/zip_engine.h"

namespace fs = std::filesystem;

#define REQUIRE_HOST_TOOLS()                                                          \
    if (!host_tools_available())                                                      \
        GTEST_SKIP() << "Info-ZIP zip and unzip of the host cannot be run from here"

static std::string q(const std::string& path) {
    return "'" + host_path(path) + "'";
}

// A small tree with what archives hold in practice.
static void make_sample_tree(const std::string& root) {
    write_file(root + "/result.txt", sample_text(200000, 1));
    write_file(root + "/data.bin", sample_binary(70000, 2));
    write_file(root + "/empty.dat", "");
    write_file(root + "/sub/deeper/log.txt", sample_text(3000, 3));
    write_file(root + "/sub/one.byte", "x");
    fs::create_directories(root + "/emptydir");
}

struct INFOZIP_CASE {
    const char* label;
    const char* zip_command;  // run in the source tree; %A is the archive
};

class ZipFromInfoZip : public ::testing::TestWithParam<INFOZIP_CASE> {};

TEST_P(ZipFromInfoZip, ExtractsToTheSameBytes) {
    REQUIRE_HOST_TOOLS();
    ZIP_TEST_DIR dir;
    std::string src = dir / "src", archive = dir / "in.zip", out = dir / "out";
    make_sample_tree(src);
    std::string command = GetParam().zip_command;
    command.replace(command.find("%A"), 2, q(archive));
    ASSERT_EQ(run_host_shell("cd " + q(src) + " && " + command), 0) << command;

    ASSERT_EQ(unzip_into(archive, out), ZIP_OK);
    EXPECT_EQ(test_tree(out), test_tree(src));
    EXPECT_TRUE(fs::is_directory(out + "/sub/deeper"));
    // Times come back (to the second when zip wrote its "UT" field, else
    // within the 2 seconds of an MS-DOS time).
    auto want = fs::last_write_time(src + "/result.txt");
    auto got = fs::last_write_time(out + "/result.txt");
    EXPECT_LE(std::chrono::abs(got - want), std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipFromInfoZip,
    ::testing::Values(INFOZIP_CASE{"deflated", "zip -qr9 %A ."},
                      INFOZIP_CASE{"stored", "zip -qr0 %A ."},
                      INFOZIP_CASE{"nodirs", "zip -qrD %A ."},
                      INFOZIP_CASE{"zip64", "zip -qr -fz %A ."},
                      INFOZIP_CASE{"streamed", "zip -qr - . > %A"}),
    [](const ::testing::TestParamInfo<INFOZIP_CASE>& i) { return std::string(i.param.label); });

// The output set of a job: files in the slot, some in subdirectories (their
// paths are junked), one that deflate cannot shrink in one block and one
// in several blocks, compressible text in several blocks, an empty file.
static std::vector<std::string> make_outputs(const std::string& root) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"a.out", sample_text(5000, 10)},
        {"sub/result.txt", sample_text(3 * 1024 * 1024 + 17, 11)},
        {"random.bin", sample_binary(40000, 12)},
        {"sub/big_random.bin", sample_binary(2 * 1024 * 1024 + 5, 13)},
        {"empty.out", ""},
    };
    std::vector<std::string> paths;
    for (auto& f : files) {
        write_file(root + "/" + f.first, f.second);
        paths.push_back(root + "/" + f.first);
    }
    return paths;
}

static std::vector<std::pair<std::string, std::string>> flattened(const std::vector<std::string>& files) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& f : files) out.emplace_back(fs::path(f).filename().string(), read_file(f));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ZipToInfoZip, EngineArchivePassesUnzipTestAndExtractsToTheSameBytes) {
    REQUIRE_HOST_TOOLS();
    ZIP_TEST_DIR dir;
    std::vector<std::string> files = make_outputs(dir / "slot");
    std::string archive = dir / "temp.zip", out = dir / "out";
    ASSERT_EQ(zip_files(archive, files), ZIP_OK);

    EXPECT_EQ(run_host_shell("unzip -tq " + q(archive) + " > /dev/null"), 0);
    ASSERT_EQ(run_host_shell("unzip -oq " + q(archive) + " -d " + q(out)), 0);
    EXPECT_EQ(test_tree(out), flattened(files));
    // Incompressible members are stored, the others deflated.
    std::string listing = dir / "listing.txt";
    ASSERT_EQ(run_host_shell("zipinfo " + q(archive) + " > " + q(listing)), 0);
    std::string text = read_file(listing);
    for (const char* stored : {"random.bin", "big_random.bin", "empty.out"}) {
        size_t at = text.find(stored);
        ASSERT_NE(at, std::string::npos) << stored;
        EXPECT_NE(text.rfind("stor", at), std::string::npos) << text;
        EXPECT_GT(text.rfind("stor", at), text.rfind("\n", at)) << stored << " not stored:\n" << text;
    }
    size_t at = text.find("result.txt");
    EXPECT_GT(text.rfind("defX", at), text.rfind("\n", at)) << text;
}

TEST(ZipRoundTrip, EngineArchiveExtractsToTheSameBytesWithTimes) {
    ZIP_TEST_DIR dir;
    std::vector<std::string> files = make_outputs(dir / "slot");
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(30);
    fs::last_write_time(files[0], when);
    std::string archive = dir / "temp.zip", out = dir / "out";
    ASSERT_EQ(zip_files(archive, files), ZIP_OK);
    ASSERT_EQ(unzip_into(archive, out), ZIP_OK);
    EXPECT_EQ(test_tree(out), flattened(files));
    auto got = fs::last_write_time(out + "/a.out");
    EXPECT_LE(std::chrono::abs(got - when), std::chrono::seconds(1));
    // Smaller than the sum of the files: the text was deflated.
    uint64_t total = 0;
    for (auto& f : files) total += fs::file_size(f);
    EXPECT_LT(fs::file_size(archive), total);
}

TEST(ZipRoundTrip, ArchiveBytesDoNotDependOnTheThreadCount) {
    ZIP_TEST_DIR dir;
    std::vector<std::string> files = make_outputs(dir / "slot");
    std::vector<const char*> names;
    for (auto& f : files) names.push_back(f.c_str());
    std::string one = dir / "one.zip", four = dir / "four.zip";
    ZIP_CREATE_OPTIONS options;
    options.level = 9;
    options.junk_paths = true;
    options.quiet = true;
    options.threads = 1;
    ASSERT_EQ(zip_create_archive(one.c_str(), names.data(), (int)names.size(), options), ZIP_OK);
    options.threads = 4;
    ASSERT_EQ(zip_create_archive(four.c_str(), names.data(), (int)names.size(), options), ZIP_OK);
    EXPECT_TRUE(read_file(one) == read_file(four));
}

// A member is stored when deflate does not shrink its first block (128
// KiB), and the rest of it is then not deflated at all; the choice, and so
// the archive, is the same on any number of threads, where later blocks are
// deflated in pieces before the choice is known (and given up when it is to
// store).
struct FIRST_BLOCK_CASE {
    const char* label;
    std::string data;
    uint16_t method;  // of the one member
};

void PrintTo(const FIRST_BLOCK_CASE& c, std::ostream* os) {
    *os << c.label;
}

class ZipFirstBlock : public ::testing::TestWithParam<FIRST_BLOCK_CASE> {};

TEST_P(ZipFirstBlock, DecidesTheMethodAlikeOnAnyThreadCount) {
    const FIRST_BLOCK_CASE& c = GetParam();
    ZIP_TEST_DIR dir;
    std::string file = dir / "member.dat";
    write_file(file, c.data);
    const char* names[] = {file.c_str()};
    ZIP_CREATE_OPTIONS options;
    options.level = 9;
    options.junk_paths = true;
    options.quiet = true;
    std::string one = dir / "one.zip", four = dir / "four.zip";
    options.threads = 1;
    ASSERT_EQ(zip_create_archive(one.c_str(), names, 1, options), ZIP_OK);
    options.threads = 4;
    ASSERT_EQ(zip_create_archive(four.c_str(), names, 1, options), ZIP_OK);
    std::string bytes = read_file(one);
    EXPECT_TRUE(bytes == read_file(four));
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ((uint8_t)bytes[8] | (uint8_t)bytes[9] << 8, c.method);  // the local header's method
    ASSERT_EQ(unzip_into(one, dir / "out"), ZIP_OK);
    EXPECT_TRUE(read_file(dir / "out/member.dat") == c.data);
    if (host_tools_available()) {
        EXPECT_EQ(run_host_shell("unzip -tq " + q(one) + " > /dev/null"), 0);
    }
}

const size_t MIB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Cases, ZipFirstBlock,
    ::testing::Values(FIRST_BLOCK_CASE{"random_then_text", sample_binary(MIB + 100, 21) + sample_text(2 * MIB, 22), 0},
                      FIRST_BLOCK_CASE{"text_then_random", sample_text(MIB + 100, 23) + sample_binary(2 * MIB, 24), 8},
                      FIRST_BLOCK_CASE{"one_block_of_text_then_random",
                                       sample_text(128 * 1024, 27) + sample_binary(2 * MIB, 28), 8},
                      FIRST_BLOCK_CASE{"one_block_of_random_then_text",
                                       sample_binary(128 * 1024, 29) + sample_text(2 * MIB, 30), 0},
                      FIRST_BLOCK_CASE{"random", sample_binary(3 * MIB + 1, 25), 0},
                      FIRST_BLOCK_CASE{"text", sample_text(3 * MIB + 1, 26), 8}),
    [](const ::testing::TestParamInfo<FIRST_BLOCK_CASE>& info) { return std::string(info.param.label); });

TEST(ZipRoundTrip, ExistingArchiveAndFilesAreReplaced) {
    ZIP_TEST_DIR dir;
    write_file(dir / "a.out", "new contents");
    write_file(dir / "temp.zip", "an old archive that is not even a zip file");
    ASSERT_EQ(zip_files(dir / "temp.zip", {dir / "a.out"}), ZIP_OK);
    write_file(dir / "out/a.out", "old contents that are longer than the new ones");
    ASSERT_EQ(unzip_into(dir / "temp.zip", dir / "out"), ZIP_OK);
    EXPECT_EQ(read_file(dir / "out/a.out"), "new contents");
}

struct STATUS_CASE {
    const char* label;
    const char* operation;           // "zip" (create) or "unzip" (extract)
    std::vector<std::string> names;  // the archive, then the files; "%D" is the test directory
    ZIP_STATUS status;
    const char* left_archive;        // a file that must not exist afterwards, or ""
};

class ZipStatus : public ::testing::TestWithParam<STATUS_CASE> {};

TEST_P(ZipStatus, ReportsFailures) {
    ZIP_TEST_DIR dir;
    write_file(dir / "present.out", "here");
    fs::create_directories(dir / "subdir");
    std::vector<std::string> names = GetParam().names;
    for (std::string& a : names) {
        size_t at = a.find("%D");
        if (at != std::string::npos) a.replace(at, 2, dir.path);
    }
    std::vector<std::string> files(names.begin() + 1, names.end());
    ZIP_STATUS status = std::string(GetParam().operation) == "zip" ? zip_files(names[0], files)
                                                                   : unzip_into(names[0], dir / "out");
    EXPECT_EQ(status, GetParam().status);
    if (*GetParam().left_archive) {
        EXPECT_FALSE(file_exists(dir / GetParam().left_archive));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipStatus,
    ::testing::Values(
        STATUS_CASE{"missing_archive", "unzip", {"%D/none.zip"}, ZIP_ARCHIVE_MISSING, ""},
        STATUS_CASE{"no_files", "zip", {"%D/temp.zip"}, ZIP_NOTHING_TO_DO, "temp.zip"},
        STATUS_CASE{"only_directory", "zip", {"%D/temp.zip", "%D/subdir"}, ZIP_NOTHING_TO_DO, "temp.zip"},
        STATUS_CASE{"missing_input", "zip", {"%D/temp.zip", "%D/present.out", "%D/gone.out"},
                    ZIP_INPUT_MISSING, "temp.zip"},
        STATUS_CASE{"same_stored_name", "zip", {"%D/temp.zip", "%D/present.out", "%D/subdir/../present.out"},
                    ZIP_DUPLICATE_NAME, "temp.zip"},
        STATUS_CASE{"not_an_archive", "unzip", {"%D/present.out"}, ZIP_ARCHIVE_DAMAGED, ""}),
    [](const ::testing::TestParamInfo<STATUS_CASE>& i) { return std::string(i.param.label); });
