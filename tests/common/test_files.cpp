/*
 * Exercises the file helpers against real files in a temporary directory: opening, deleting and
 * renaming with retries, status and size queries, copying, joining paths, listing directories and
 * locking. The retry tests measure time with a lower bound, or pass a window of an hour where a
 * call must not retry, so a wrong retry would show as a hang. Listing tests share a fixture that
 * adds three entries to the directory. The lock tests go from two guards in one process to a
 * second process that is killed while it holds the lock.
 */
#include "common/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "common/error_codes.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

// GoogleTest builds a new fixture object for each test, so the tests get a directory of their own
// and can reuse names such as "missing" or "d".
struct FilesTest : ::testing::Test {
    TEMP_DIR dir;
};

double seconds_since(double start) { return monotonic_seconds() - start; }

TEST_F(FilesTest, OpenMissingFileForReadingFailsAtOnce) {
    // Retried, the calls would not end within the hour.
    EXPECT_EQ(noxta_open_file(dir.file("missing").c_str(), "r", 3600), nullptr);
    // The mode is tried with "b" as well, since a rule that compares the mode with "r" alone would
    // send binary reads into the retries.
    EXPECT_EQ(noxta_open_file(dir.file("missing").c_str(), "rb", 3600), nullptr);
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

// The retry rule with a short window: at least two attempts, and no giving
// up before the window has passed.
const double SHORT_WINDOW = 0.3;

// Unlike a read of a missing file, a failed open for writing is tried again. There is no upper
// limit on the time, because a loaded machine may take longer than the window.
TEST_F(FilesTest, OpenInMissingDirectoryGivesUpAfterTheWindow) {
    double start = monotonic_seconds();
    EXPECT_EQ(noxta_open_file(dir.file("no/such/dir/f.txt").c_str(), "w", SHORT_WINDOW), nullptr);
    EXPECT_GE(seconds_since(start), SHORT_WINDOW);
}

// The one test that pays the default window: five seconds.
TEST_F(FilesTest, SlowOpenGivesUpAfterTheDefaultFiveSeconds) {
    double start = monotonic_seconds();
    EXPECT_EQ(noxta_open_file(dir.file("no/such/dir/f.txt").c_str(), "w"), nullptr);
    EXPECT_GE(seconds_since(start), 5.0);
}

// The retries are there for a file that comes right a moment later.
TEST_F(FilesTest, OpenSucceedsWhenDirectoryAppearsDuringRetries) {
    std::string sub = dir.file("later");
    // The directory appears after 0.8 s, so the first attempt finds nothing to write into and a
    // later one has to succeed. The 60 s window leaves plenty of room on a slow machine, and the
    // call returns as soon as it can open the file.
    std::thread maker([&] {
        noxta_sleep_for(0.8);
        std::filesystem::create_directory(sub);
    });
    double start = monotonic_seconds();
    FILE* f = noxta_open_file((sub + "/f.txt").c_str(), "w", 60);
    double elapsed = seconds_since(start);
    // The join stands before the ASSERT because a failed ASSERT returns from the test at once, and
    // destroying a thread that is still joinable ends the whole program.
    maker.join();
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_GE(elapsed, 0.8);
}

// A file that is already gone counts as deleted. The hour's window turns a needless retry into a
// hang that nobody can miss.
TEST_F(FilesTest, DeleteOfMissingFileIsSuccessAtOnce) {
    EXPECT_EQ(noxta_delete_file(dir.file("missing").c_str(), 3600), 0);
}

TEST_F(FilesTest, DeleteRemovesFile) {
    std::string path = dir.file("gone");
    write_file(path, "x");
    EXPECT_EQ(noxta_delete_file(path.c_str()), 0);
    EXPECT_FALSE(path_exists(path.c_str()));
}

// A directory exists but is no file to delete: every attempt fails.
TEST_F(FilesTest, DeleteThatKeepsFailingGivesUnlinkFailedAfterTheWindow) {
    std::string sub = dir.file("d");
    std::filesystem::create_directory(sub);
    // With a file inside, the directory cannot be removed by a call that takes empty directories
    // either, so the failure is the same wherever the test runs. The check at the end shows that
    // the contents were left alone.
    write_file(sub + "/inside", "x");
    double start = monotonic_seconds();
    EXPECT_EQ(noxta_delete_file(sub.c_str(), SHORT_WINDOW), ERR_UNLINK_FAILED);
    EXPECT_GE(seconds_since(start), SHORT_WINDOW);
    EXPECT_TRUE(path_exists((sub + "/inside").c_str()));
}

// The target exists on purpose: the C library's rename replaces it on POSIX but refuses on
// Windows, so the helper has to give one behaviour on both.
TEST_F(FilesTest, RenameReplacesExistingTarget) {
    std::string from = dir.file("from"), to = dir.file("to");
    write_file(from, "new");
    write_file(to, "old");
    EXPECT_EQ(noxta_rename(from.c_str(), to.c_str()), 0);
    EXPECT_FALSE(path_exists(from.c_str()));
    EXPECT_EQ(read_file(to), "new");
}

// Both platforms number "no such file" 2 (ENOENT, ERROR_FILE_NOT_FOUND).
TEST_F(FilesTest, RenameOfMissingFileGivesPlatformErrorAfterTheWindow) {
    // A missing source is retried here, where deleting a missing file returns at once. The result
    // is the system's own error number, not one of the ERR_ codes that the delete gives.
    double start = monotonic_seconds();
    EXPECT_EQ(noxta_rename(dir.file("missing").c_str(), dir.file("to").c_str(), SHORT_WINDOW), 2);
    EXPECT_GE(seconds_since(start), SHORT_WINDOW);
}

TEST_F(FilesTest, StatusQueriesTellFilesDirectoriesAndMissingPaths) {
    std::string file = dir.file("f"), sub = dir.file("d"), missing = dir.file("m");
    write_file(file, "12345");
    std::filesystem::create_directory(sub);
    struct CASE {
        std::string path;
        bool exists, regular;
    } cases[] = {{file, true, true}, {sub, true, false}, {missing, false, false}};
    for (const CASE& c : cases) {
        EXPECT_EQ(path_exists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(is_regular_file(c.path.c_str()), c.regular) << c.path;
    }
    // Starting from -1 shows whether the call wrote the size. After a success it must be 5; for a
    // missing path it must still be -1, so a caller keeps its old value on failure.
    double size = -1;
    EXPECT_EQ(get_file_size(file.c_str(), size), 0);
    EXPECT_EQ(size, 5.0);
    size = -1;
    EXPECT_EQ(get_file_size(missing.c_str(), size), ERR_NOT_FOUND);
    EXPECT_EQ(size, -1.0);
}

TEST_F(FilesTest, SizeOfFileBeyondFourGigabytesIsExact) {
    std::string path = dir.file("big");
    // 5 GiB + 123 is 5368709243, which does not fit in 32 bits; cut to them it would read
    // 1073741947. The odd 123 also shows rounding. A double holds whole numbers exactly up to
    // 2^53, so the comparison below can be exact.
    const uint64_t big = (5ull << 30) + 123;
    write_file(path, "");
    std::error_code error;
    std::filesystem::resize_file(path, big, error);  // sparse where the file system allows
    if (error) GTEST_SKIP() << "cannot make a 5 GB file here: " << error.message();
    double size = 0;
    EXPECT_EQ(get_file_size(path.c_str(), size), 0);
    EXPECT_EQ(size, (double)big);
}

TEST_F(FilesTest, CopyOverwritesTargetAndReportsMissingSource) {
    std::string src = dir.file("src"), dst = dir.file("dst");
    write_file(src, "fresh");
    // The old content is longer than the new, so a copy that overwrites without cutting the target
    // would leave a tail of it behind.
    write_file(dst, "stale and longer");
    EXPECT_EQ(copy_file_replace(src.c_str(), dst.c_str()), 0);
    EXPECT_EQ(read_file(dst), "fresh");
    // The source has to be found before the target is touched: a copy that empties the target
    // first would lose "fresh" here while still returning the right error.
    EXPECT_EQ(copy_file_replace(dir.file("missing").c_str(), dst.c_str()), 2);
    EXPECT_EQ(read_file(dst), "fresh");
}

TEST_F(FilesTest, AbsolutePathIsCurrentDirectoryJoinedWithSlash) {
    char cwd[4096], joined[4096];
    // An empty name gives the directory itself without a slash at its end; otherwise the joined
    // path below would have two. The directories are compared as path objects, so on Windows the
    // kind of slash does not matter.
    absolute_path_of("", cwd);
    absolute_path_of("a/b.txt", joined);
    EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
    EXPECT_EQ(std::string(joined), std::string(cwd) + "/a/b.txt");
    // Eight bytes hold seven characters and the closing zero, so the path is cut to its first
    // seven characters and stays a valid string.
    char small[8];
    absolute_path_of("a/b.txt", small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(joined).substr(0, 7));
}

// Adds a plain file, a name with a leading dot and a directory. The expected lists and the count
// of 4 below depend on exactly these entries.
struct ListingTest : FilesTest {
    void SetUp() override {
        write_file(dir.file("a"), "x");
        write_file(dir.file(".hidden"), "x");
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
    // 0 means that a name was delivered and 1 that the end was reached. Asking again after the end
    // must give 1 again and not start over. The names are sorted before comparing because a
    // directory has no fixed order.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dir_next_entry(name, cursor, sizeof name), 1);
    dir_release(cursor);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "d"}));
}

// The class leaves out .hidden, which the plain cursor above does return, so the two are not
// interchangeable where hidden files matter.
TEST_F(ListingTest, ListingSkipsNamesBeginningWithDot) {
    DIR_LISTING listing(dir.path.string().c_str());
    std::vector<std::string> names;
    std::string name;
    while (listing.next_name(name)) names.push_back(name);
    EXPECT_FALSE(listing.next_name(name));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "d"}));
}

// A name that does not fit is cut and still counts as delivered: with 4 bytes "longer_name" comes
// back as "lon". The loop therefore sees all four entries, the fixture's three and this one. A
// null buffer of size 0 moves the cursor on without copying the name.
TEST_F(ListingTest, CursorCutsLongNamesAndTakesNoBuffer) {
    write_file(dir.file("longer_name"), "x");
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

// The system's own "." and ".." entries must be skipped even when nothing else is there, so the
// very first call reports the end.
TEST_F(FilesTest, EmptyDirectoryEndsAtOnce) {
    std::string sub = dir.file("empty");
    std::filesystem::create_directory(sub);
    DIR_CURSOR* cursor = dir_open(sub.c_str());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(dir_next_entry(nullptr, cursor, 0), 1);
    dir_release(cursor);
}

// dir_open answers with null, which callers have to check, while a DIR_LISTING can still be used
// after a failed start: its pattern is empty and it yields no names.
TEST_F(FilesTest, PlainFileOrMissingPathIsNoDirectory) {
    std::string file = dir.file("plain");
    write_file(file, "x");
    for (const std::string& path : {file, dir.file("missing")}) {
        EXPECT_EQ(dir_open(path.c_str()), nullptr) << path;
        DIR_LISTING listing(path.c_str());
        std::string name;
        EXPECT_TRUE(listing.pattern.empty());
        EXPECT_FALSE(listing.next_name(name)) << path;
    }
}

// The lock must work between two opens in one process. A POSIX fcntl lock belongs to the process
// and would let the second guard in. Releasing also removes the file, after which the second guard
// can create and lock it anew.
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
    // The child works through its commands in order, so once its pid file is there the lock is
    // taken. Without this wait the guard could get the lock first.
    ASSERT_NE(wait_for_pid_file(ready), 0u);
    LOCKFILE_GUARD guard;
    int error = guard.acquire(path.c_str());
    EXPECT_EQ(error, PLATFORM_IS_WIN32 ? 32 : 11);  // sharing violation / EWOULDBLOCK
    EXPECT_FALSE(guard.locked);
    // The system drops a lock when its process ends, so a killed holder must not block the next
    // one, even if its lock file is left behind. The wait makes sure that the process is gone
    // before the guard tries again.
    terminate_pids({holder.pid});
    int status;
    EXPECT_TRUE(holder.wait(20, status));
    holder.release();
    EXPECT_EQ(guard.acquire(path.c_str()), 0);
    // Now the other way round: the child finds the lock busy.
    CHILD_PROCESS taker = start_test_child({"lock", path});
    ASSERT_TRUE(taker.wait(20, status));
    taker.release();
    // Status 3 is how test_child reports that it found the lock busy, which shows that the guard's
    // lock holds against other processes too.
    EXPECT_EQ(status, 3);
    guard.release(path.c_str());
}

}  // namespace
