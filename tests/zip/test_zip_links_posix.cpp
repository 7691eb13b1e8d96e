// Links already in the target: never followed out of it. And the Unix
// permission bits of a member come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/zip/test_zip_support.h"
#include "zip/zip_engine.h"

namespace fs = std::filesystem;

// Each test extracts into a directory of its own and then looks at what the disk holds. A link at
// the member's own path gives way to a regular file, while a linked directory among its parents
// makes unzip_into fail. The last test sends a script through zip_files and unzip_into and
// compares its mode.
TEST(ZipLinks, LinkInTheFinalPlaceIsReplacedNotFollowed) {
    ZIP_TEST_DIR dir;
    write_file(dir / "outside.txt", "untouched");
    fs::create_directories(dir / "target");
    fs::create_symlink(dir / "outside.txt", dir / "target/a.txt");
    TEST_MEMBER m;
    m.name = "a.txt";
    m.data = "from the archive";
    write_file(dir / "x.zip", build_test_archive({m}));
    EXPECT_EQ(unzip_into(dir / "x.zip", dir / "target"), ZIP_OK);
    EXPECT_EQ(read_file(dir / "outside.txt"), "untouched");
    EXPECT_FALSE(fs::is_symlink(dir / "target/a.txt"));
    EXPECT_EQ(read_file(dir / "target/a.txt"), "from the archive");
}

TEST(ZipLinks, LinkedDirectoryOnTheWayIsRefused) {
    ZIP_TEST_DIR dir;
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "target");
    // The name sub/x.txt has no ".." in it, so a check of the text alone would pass it; only the
    // disk shows that sub leads to outside.
    fs::create_directory_symlink(dir / "outside", dir / "target/sub");
    TEST_MEMBER m;
    m.name = "sub/x.txt";
    m.data = "escape";
    write_file(dir / "x.zip", build_test_archive({m}));
    EXPECT_EQ(unzip_into(dir / "x.zip", dir / "target"), ZIP_UNSAFE_MEMBER);
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST(ZipLinks, ExecutableBitComesBack) {
    ZIP_TEST_DIR dir;
    write_file(dir / "run.sh", "#!/bin/sh\necho hi\n");
    chmod((dir / "run.sh").c_str(), 0755);
    std::string archive = dir / "a.zip", file = dir / "run.sh";
    ASSERT_EQ(zip_files(archive, {file}), ZIP_OK);
    ASSERT_EQ(unzip_into(archive, dir / "out"), ZIP_OK);
    struct stat st;
    ASSERT_EQ(stat((dir / "out/run.sh").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}
