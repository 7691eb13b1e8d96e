// The fraction file is read again only when its status says it may have
// changed: every change a task makes to it must still be seen at the next
// poll, whether it comes at once after the last or long after.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/test_support.h"
#include "wrapper/task.h"

using namespace test_support;

namespace {

// Moves the file's modification time back by ten seconds, past the
// coarsest tick of any file system's clock: the file then looks settled.
void age(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(10));
}

}  // namespace

TEST(FractionFileChanges, EveryChangeIsSeenAtTheNextLook) {
    struct CASE {
        const char* what;
        std::function<void(const std::string&)> before;  // after "0.2" was written and read
        std::function<void(const std::string&)> change;
        bool read_anyway;
        double expected;
    } cases[] = {
        {"the same size rewritten at once", nullptr, [](const std::string& p) { write_file(p, "0.3\n"); }, false, 0.3},
        {"a settled file rewritten", age, [](const std::string& p) { write_file(p, "0.3\n"); }, false, 0.3},
        {"a settled file grown", age, [](const std::string& p) { write_file(p, "0.2\n0.35\n"); }, false, 0.35},
        {"a settled file removed", age, [](const std::string& p) { fs::remove(p); }, false, 0.0},
        {"a rewrite that keeps the settled time, read anyway", age,
         [](const std::string& p) {
             auto t = fs::last_write_time(p);
             write_file(p, "0.3\n");
             fs::last_write_time(p, t);
         },
         true, 0.3},
        {"nothing changed", age, nullptr, false, 0.2},
    };
    for (const CASE& c : cases) {
        TEMP_DIR dir;
        TASK task;
        task.desc.fraction_done_filename = dir.file("fraction");
        write_file(task.desc.fraction_done_filename, "0.2\n");
        if (c.before) c.before(task.desc.fraction_done_filename);
        ASSERT_DOUBLE_EQ(task.fraction_done_from_file(), 0.2) << c.what;
        EXPECT_DOUBLE_EQ(task.fraction_done_from_file(), 0.2) << c.what << ": a second look, nothing changed";
        if (c.change) c.change(task.desc.fraction_done_filename);
        EXPECT_DOUBLE_EQ(task.fraction_done_from_file(c.read_anyway), c.expected) << c.what;
    }
}

TEST(FractionFileChanges, AFileThatComesBackIsReadAgain) {
    TEMP_DIR dir;
    TASK task;
    task.desc.fraction_done_filename = dir.file("fraction");
    EXPECT_EQ(task.fraction_done_from_file(), 0.0) << "no file yet";
    write_file(task.desc.fraction_done_filename, "0.6\n");
    age(task.desc.fraction_done_filename);
    EXPECT_DOUBLE_EQ(task.fraction_done_from_file(), 0.6);
    fs::remove(task.desc.fraction_done_filename);
    EXPECT_EQ(task.fraction_done_from_file(), 0.0);
    write_file(task.desc.fraction_done_filename, "0.7\n");
    age(task.desc.fraction_done_filename);
    EXPECT_DOUBLE_EQ(task.fraction_done_from_file(), 0.7);
}
