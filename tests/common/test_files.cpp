#include "common/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "common/error_codes.h"
#include "platform_test_support.h"

namespace {

struct FilesTest : ::testing::Test {
    TEMP_DIR dir;
};

double seconds_since(double start) { return wall_clock_seconds() - start; }

TEST_F(FilesTest, OpenMissingFileForReadingFailsAtOnce) {
    double start = wall_clock_seconds();
    EXPECT_EQ(noxta_open_file(dir.file("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(noxta_open_file(dir.file("missing").c_str(), "rb"), nullptr);
    EXPECT_LT(seconds_since(start), 0.5);
}

TEST_F(FilesTest, OpenWritesAndReadsBack) {
    std::string path = dir.file("data.txt");
    FILE* f = noxta_open_file(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("hello\n", f);
    fclose(f);
    f = noxta_open_file(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[32] = "";
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    EXPECT_STREQ(line, "hello\n");
}

TEST_F(FilesTest, SlowOpenInMissingDirectoryGivesUpAfterFiveToSevenSeconds) {
    double start = wall_clock_seconds();
    EXPECT_EQ(noxta_open_file(dir.file("no/such/dir/f.txt").c_str(), "w"), nullptr);
    double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, 5.0);
    EXPECT_LE(elapsed, 8.0);  // about seven, with room for a loaded host
}

// The retries are there for a file that comes right a moment later.
TEST_F(FilesTest, OpenSucceedsWhenDirectoryAppearsDuringRetries) {
    std::string sub = dir.file("later");
    std::thread maker([&] {
        noxta_sleep_for(0.8);
        std::filesystem::create_directory(sub);
    });
    double start = wall_clock_seconds();
    FILE* f = noxta_open_file((sub + "/f.txt").c_str(), "w");
    double elapsed = seconds_since(start);
    maker.join();
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_GE(elapsed, 0.8);
    EXPECT_LT(elapsed, 5.0);
}

TEST_F(FilesTest, DeleteOfMissingFileIsSuccessAtOnce) {
    double start = wall_clock_seconds();
    EXPECT_EQ(noxta_delete_file(dir.file("missing").c_str()), 0);
    EXPECT_LT(seconds_since(start), 0.5);
}

TEST_F(FilesTest, DeleteRemovesFile) {
    std::string path = dir.file("gone");
    write_text(path, "x");
    EXPECT_EQ(noxta_delete_file(path.c_str()), 0);
    EXPECT_FALSE(path_exists(path.c_str()));
}

// A directory exists but is no file to delete: every attempt fails.
TEST_F(FilesTest, SlowDeleteThatKeepsFailingGivesUnlinkFailedAfterFiveToSevenSeconds) {
    std::string sub = dir.file("d");
    std::filesystem::create_directory(sub);
    write_text(sub + "/inside", "x");
    double start = wall_clock_seconds();
    EXPECT_EQ(noxta_delete_file(sub.c_str()), ERR_UNLINK_FAILED);
    double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, 5.0);
    EXPECT_LE(elapsed, 8.0);  // about seven, with room for a loaded host
    EXPECT_TRUE(path_exists((sub + "/inside").c_str()));
}

TEST_F(FilesTest, RenameReplacesExistingTarget) {
    std::string from = dir.file("from"), to = dir.file("to");
    write_text(from, "new");
    write_text(to, "old");
    EXPECT_EQ(noxta_rename(from.c_str(), to.c_str()), 0);
    EXPECT_FALSE(path_exists(from.c_str()));
    EXPECT_EQ(read_text(to), "new");
}

// Both platforms number "no such file" 2 (ENOENT, ERROR_FILE_NOT_FOUND).
TEST_F(FilesTest, SlowRenameOfMissingFileGivesPlatformErrorAfterFiveToSevenSeconds) {
    double start = wall_clock_seconds();
    EXPECT_EQ(noxta_rename(dir.file("missing").c_str(), dir.file("to").c_str()), 2);
    double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, 5.0);
    EXPECT_LE(elapsed, 8.0);  // about seven, with room for a loaded host
}

TEST_F(FilesTest, StatusQueriesTellFilesDirectoriesAndMissingPaths) {
    std::string file = dir.file("f"), sub = dir.file("d"), missing = dir.file("m");
    write_text(file, "12345");
    std::filesystem::create_directory(sub);
    struct CASE {
        std::string path;
        bool exists, regular;
    } cases[] = {{file, true, true}, {sub, true, false}, {missing, false, false}};
    for (const CASE& c : cases) {
        EXPECT_EQ(path_exists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(is_regular_file(c.path.c_str()), c.regular) << c.path;
    }
    double size = -1;
    EXPECT_EQ(get_file_size(file.c_str(), size), 0);
    EXPECT_EQ(size, 5.0);
    size = -1;
    EXPECT_EQ(get_file_size(missing.c_str(), size), ERR_NOT_FOUND);
    EXPECT_EQ(size, -1.0);
}

TEST_F(FilesTest, SizeOfFileBeyondFourGigabytesIsExact) {
    std::string path = dir.file("big");
    const uint64_t big = (5ull << 30) + 123;
    write_text(path, "");
    std::error_code error;
    std::filesystem::resize_file(path, big, error);  // sparse where the file system allows
    if (error) GTEST_SKIP() << "cannot make a 5 GB file here: " << error.message();
    double size = 0;
    EXPECT_EQ(get_file_size(path.c_str(), size), 0);
    EXPECT_EQ(size, (double)big);
}

TEST_F(FilesTest, CopyOverwritesTargetAndReportsMissingSource) {
    std::string src = dir.file("src"), dst = dir.file("dst");
    write_text(src, "fresh");
    write_text(dst, "stale and longer");
    EXPECT_EQ(copy_file_replace(src.c_str(), dst.c_str()), 0);
    EXPECT_EQ(read_text(dst), "fresh");
    EXPECT_EQ(copy_file_replace(dir.file("missing").c_str(), dst.c_str()), 2);
    EXPECT_EQ(read_text(dst), "fresh");
}

TEST_F(FilesTest, AbsolutePathIsCurrentDirectoryJoinedWithSlash) {
    char cwd[4096], joined[4096];
    absolute_path_of("", cwd);
    absolute_path_of("a/b.txt", joined);
    EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
    EXPECT_EQ(std::string(joined), std::string(cwd) + "/a/b.txt");
    char small[8];
    absolute_path_of("a/b.txt", small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(joined).substr(0, 7));
}

struct ListingTest : FilesTest {
    void SetUp() override {
        write_text(dir.file("a"), "x");
        write_text(dir.file(".hidden"), "x");
        std::filesystem::create_directory(dir.file("d"));
    }
};

TEST_F(ListingTest, CursorListsEveryNameButDotAndDotDot) {
    DIR_CURSOR* cursor = dir_open(dir.path.string().c_str());
    ASSERT_NE(cursor, nullptr);
    std::vector<std::string> names;
    char name[256];
    int result;
    while ((result = dir_next_entry(name, cursor, sizeof name)) == 0) names.push_back(name);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dir_next_entry(name, cursor, sizeof name), 1);
    dir_release(cursor);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "d"}));
}

TEST_F(ListingTest, ListingSkipsNamesBeginningWithDot) {
    DIR_LISTING listing(dir.path.string().c_str());
    std::vector<std::string> names;
    std::string name;
    while (listing.next_name(name)) names.push_back(name);
    EXPECT_FALSE(listing.next_name(name));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "d"}));
}

TEST_F(ListingTest, CursorCutsLongNamesAndTakesNoBuffer) {
    write_text(dir.file("longer_name"), "x");
    DIR_CURSOR* cursor = dir_open(dir.path.string().c_str());
    ASSERT_NE(cursor, nullptr);
    int count = 0;
    char small[4];
    bool cut_seen = false;
    while (dir_next_entry(small, cursor, sizeof small) == 0) {
        count++;
        if (std::string(small) == "lon") cut_seen = true;
    }
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(cut_seen);
    dir_release(cursor);
    cursor = dir_open(dir.path.string().c_str());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(dir_next_entry(nullptr, cursor, 0), 0);
    dir_release(cursor);
}

TEST_F(FilesTest, EmptyDirectoryEndsAtOnce) {
    std::string sub = dir.file("empty");
    std::filesystem::create_directory(sub);
    DIR_CURSOR* cursor = dir_open(sub.c_str());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(dir_next_entry(nullptr, cursor, 0), 1);
    dir_release(cursor);
}

TEST_F(FilesTest, PlainFileOrMissingPathIsNoDirectory) {
    std::string file = dir.file("plain");
    write_text(file, "x");
    for (const std::string& path : {file, dir.file("missing")}) {
        EXPECT_EQ(dir_open(path.c_str()), nullptr) << path;
        DIR_LISTING listing(path.c_str());
        std::string name;
        EXPECT_TRUE(listing.pattern.empty());
        EXPECT_FALSE(listing.next_name(name)) << path;
    }
}

TEST_F(FilesTest, SecondLockInSameProcessFailsUntilReleased) {
    std::string path = dir.file("noxta_lockfile");
    LOCKFILE_GUARD first, second;
    EXPECT_EQ(first.acquire(path.c_str()), 0);
    EXPECT_TRUE(first.locked);
    EXPECT_TRUE(is_regular_file(path.c_str()));
    EXPECT_NE(second.acquire(path.c_str()), 0);
    EXPECT_FALSE(second.locked);
    EXPECT_EQ(first.release(path.c_str()), 0);
    EXPECT_FALSE(first.locked);
    EXPECT_FALSE(path_exists(path.c_str()));
    EXPECT_EQ(second.acquire(path.c_str()), 0);
    EXPECT_EQ(second.release(path.c_str()), 0);
}

TEST_F(FilesTest, LockHeldByAnotherProcessFailsWithPlatformError) {
    std::string path = dir.file("noxta_lockfile"), ready = dir.file("ready");
    CHILD_PROCESS holder = start_test_child({"lock", path, "pidfile", ready, "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(ready), 0u);
    LOCKFILE_GUARD guard;
    int error = guard.acquire(path.c_str());
    EXPECT_EQ(error, PLATFORM_IS_WIN32 ? 32 : 11);  // sharing violation / EWOULDBLOCK
    EXPECT_FALSE(guard.locked);
    terminate_pids({holder.pid});
    int status;
    EXPECT_TRUE(holder.wait(20, status));
    holder.release();
    EXPECT_EQ(guard.acquire(path.c_str()), 0);
    // Now the other way round: the child finds the lock busy.
    CHILD_PROCESS taker = start_test_child({"lock", path});
    ASSERT_TRUE(taker.wait(20, status));
    taker.release();
    EXPECT_EQ(status, 3);
    guard.release(path.c_str());
}

}  // namespace
