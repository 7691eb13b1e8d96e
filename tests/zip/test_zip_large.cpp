// ZIP64: a member over 4 GiB (a sparse file) both ways, and an archive of
// more than 65,535 entries. Slow; skipped where the disk or Wine cannot.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/zip/test_zip_support.h"
#include "zip/zip_engine.h"

namespace fs = std::filesystem;

static const uint64_t LARGE = (4ull << 30) + 3 * 1024 * 1024 + 11;

static std::string q(const std::string& path) {
    return "'" + host_path(path) + "'";
}

// A sparse file over 4 GiB with data at the start, across 4 GiB and at the end.
static std::string skip_reason(const std::string& dir, uint64_t room) {
    if (running_under_wine()) return "writing 4 GiB through Wine is impractical";
    if (!host_tools_available()) return "Info-ZIP zip and unzip of the host cannot be run";
    std::error_code ec;
    auto space = fs::space(dir, ec);
    if (ec || space.available < room) return "the disk lacks room for a 4 GiB file";
    return "";
}

static void make_sparse(const std::string& path) {
    write_file(path, "head of a large file");
    fs::resize_file(path, LARGE);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    for (uint64_t at : {(uint64_t)(4ull << 30) - 7, LARGE - 9}) {
        f.seekp((std::streamoff)at);
        f.write("marker!", 7);
    }
    ASSERT_TRUE(f.good());
}

TEST(ZipLarge, SlowInfoZipMemberOver4GiBExtracts) {
    ZIP_TEST_DIR dir;
    std::string why = skip_reason(dir.path, 6ull << 30);
    if (!why.empty()) GTEST_SKIP() << why;
    make_sparse(dir / "big.dat");
    ASSERT_EQ(run_host_shell("cd " + q(dir.path) + " && zip -q1 in.zip big.dat"), 0);
    fs::remove(dir / "big.dat");
    make_sparse(dir / "want.dat");
    ASSERT_EQ(unzip_into(dir / "in.zip", dir / "out"), ZIP_OK);
    EXPECT_EQ(fs::file_size(dir / "out/big.dat"), LARGE);
    EXPECT_EQ(run_host_shell("cmp -s " + q(dir / "out/big.dat") + " " + q(dir / "want.dat")), 0);
}

TEST(ZipLarge, SlowEngineMemberOver4GiBPassesUnzipTest) {
    ZIP_TEST_DIR dir;
    std::string why = skip_reason(dir.path, 1ull << 30);
    if (!why.empty()) GTEST_SKIP() << why;
    make_sparse(dir / "big.dat");
    // A small member after the large one lies beyond 4 GiB in the archive
    // only when stored; deflated it tests the ZIP64 sizes.
    write_file(dir / "small.txt", "after the large member");
    std::string archive = dir / "out.zip", big = dir / "big.dat";
    std::string small = dir / "small.txt";
    const char* names[] = {big.c_str(), small.c_str()};
    ZIP_CREATE_OPTIONS options;
    options.junk_paths = true;
    options.level = 9;
    options.quiet = true;
    options.threads = 4;  // blocks deflated apart still make one ZIP64 member
    ASSERT_EQ(zip_create_archive(archive.c_str(), names, 2, options), ZIP_OK);
    EXPECT_EQ(run_host_shell("unzip -tq " + q(archive) + " > /dev/null"), 0);
    EXPECT_EQ(run_host_shell("unzip -p " + q(archive) + " big.dat | cmp -s - " + q(big)), 0);
}

TEST(ZipLarge, SlowMoreThan65535EntriesBothWays) {
    if (running_under_wine()) GTEST_SKIP() << "65,536 files through Wine take too long";
    ZIP_TEST_DIR dir;
    const int count = 65536 + 5;
    std::vector<std::string> paths;
    fs::create_directories(dir / "src");
    for (int i = 0; i < count; ++i) {
        paths.push_back(dir / ("src/f" + std::to_string(i)));
        FILE* f = fopen(paths.back().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (i % 1000 == 0) fprintf(f, "file %d\n", i);
        fclose(f);
    }
    std::string archive = dir / "many.zip";
    ASSERT_EQ(zip_files(archive, paths), ZIP_OK);
    ASSERT_EQ(unzip_into(archive, dir / "out"), ZIP_OK);
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir / "out"); it != fs::directory_iterator(); ++it) ++n;
    EXPECT_EQ(n, (size_t)count);
    EXPECT_EQ(read_file(dir / "out/f65000"), "file 65000\n");
    if (!host_tools_available()) return;
    EXPECT_EQ(run_host_shell("unzip -tq " + q(archive) + " > /dev/null"), 0);
    // And an archive of Info-ZIP's with as many entries.
    ASSERT_EQ(run_host_shell("cd " + q(dir / "src") + " && zip -q ../infozip.zip -r ."), 0);
    ASSERT_EQ(unzip_into(dir / "infozip.zip", dir / "out2"), ZIP_OK);
    EXPECT_EQ(read_file(dir / "out2/f65000"), "file 65000\n");
}
