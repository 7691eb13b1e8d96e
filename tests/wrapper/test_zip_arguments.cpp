// The argument vectors of zip and unzip as the archive steps hand them to
// the ZIP engine: the options they read, the forms of the target, and the
// vectors they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "wrapper/zip_arguments.h"

using namespace test_support;

namespace {

// Runs zip_main or unzip_main (by args[0]) on a vector whose "%D" parts name
// the test directory.
ZIP_STATUS run_vector(const TEMP_DIR& dir, std::vector<std::string> args) {
    for (std::string& a : args) {
        size_t at = a.find("%D");
        if (at != std::string::npos) a.replace(at, 2, dir.path.string());
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int argc = (int)argv.size() - 1;
    return args[0] == "zip" ? zip_main(argc, argv.data()) : unzip_main(argc, argv.data());
}

}  // namespace

TEST(ZipArguments, GroupedOptionsPackAndBothTargetFormsExtract) {
    TEMP_DIR dir;
    write_file(dir.file("f.txt"), "payload");
    ASSERT_EQ(run_vector(dir, {"zip", "-j9q", "%D/x.zip", "%D/f.txt"}), ZIP_OK);
    // "-dDIR" makes missing directories; "-d DIR" is read too.
    EXPECT_EQ(run_vector(dir, {"unzip", "-oq", "%D/x.zip", "-d%D/new/nested"}), ZIP_OK);
    EXPECT_EQ(read_file(dir.file("new/nested/f.txt")), "payload");
    EXPECT_EQ(run_vector(dir, {"unzip", "-oq", "%D/x.zip", "-d", "%D/other"}), ZIP_OK);
    EXPECT_EQ(read_file(dir.file("other/f.txt")), "payload");
}

TEST(ZipArguments, VectorsThatAreNotUnderstoodAreRefused) {
    struct CASE {
        std::vector<std::string> args;
        ZIP_STATUS status;
    } cases[] = {
        {{"zip", "-jx", "%D/temp.zip", "%D/present.out"}, ZIP_BAD_ARGUMENTS},
        {{"zip", "-j9q"}, ZIP_BAD_ARGUMENTS},
        {{"unzip", "-oq", "%D/present.out", "member"}, ZIP_BAD_ARGUMENTS},
        {{"unzip", "-oq", "%D/present.out", "-d"}, ZIP_BAD_ARGUMENTS},
        {{"unzip", "-oq"}, ZIP_BAD_ARGUMENTS},
    };
    TEMP_DIR dir;
    write_file(dir.file("present.out"), "here");
    for (const CASE& c : cases) {
        testing::internal::CaptureStderr();
        ZIP_STATUS status = run_vector(dir, c.args);
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.args.back();
        EXPECT_FALSE(message.empty()) << c.args.back();
        EXPECT_FALSE(file_exists(dir.file("temp.zip")));
    }
}
