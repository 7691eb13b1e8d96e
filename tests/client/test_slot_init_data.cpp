// Preparing init_data.xml: a new file has what the wrapper needs; an
// existing one keeps its values; every start gets a segment name of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/slot_init_data.h"
#include "common/child_process.h"
#include "records/app_init_data.h"
#include "tests/test_support.h"

namespace {

// ASSERT_EQ needs a function that returns void, so the result comes back through aid. A failure
// here ends only this helper; the calling test runs on with whatever aid then holds.
void read_back(const std::string& path, APP_INIT_DATA& aid) {
    ASSERT_EQ(read_init_data_file(path.c_str(), aid), 0) << test_support::read_file(path);
}

}  // namespace

// Checks the file by reading it back, not by looking at the aid that the call filled, so a field
// lost in writing shows up.
TEST(SlotInitData, ANewFileCarriesTheRunsFields) {
    test_support::TEMP_DIR dir;
    SLOT_SETTINGS settings;
    settings.client_pid = 4321;
    settings.checkpoint_period = 30;
    settings.wu_cpu_time = 7.5;
    settings.fraction_done_start = 0.2;
    settings.fraction_done_end = 0.6;
    settings.project_dir = "/projects/p";
    APP_INIT_DATA aid;
    std::string error;
    ASSERT_EQ(prepare_slot_init_data(dir.path.string(), settings, aid, error), 0) << error;
    APP_INIT_DATA back;
    read_back(dir.file("init_data.xml"), back);
    // The caller's record and the file must agree on the segment name, since the application
    // learns the name from the file.
    EXPECT_STREQ(back.comm_obj_name, aid.comm_obj_name);
    // rfind with position 0 can match only at the very start, so 0 means the name begins with the
    // prefix.
    EXPECT_EQ(std::string(back.comm_obj_name).rfind("slotctl_", 0), 0u) << back.comm_obj_name;
    EXPECT_EQ(back.client_pid, 4321);
    // 30 and 7.5 have exact binary forms and are compared exactly; 0.2 and 0.6 have none, so the
    // fractions below get the small tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(back.checkpoint_period, 30);
    EXPECT_EQ(back.wu_cpu_time, 7.5);
    EXPECT_DOUBLE_EQ(back.fraction_done_start, 0.2);
    EXPECT_DOUBLE_EQ(back.fraction_done_end, 0.6);
    EXPECT_STREQ(back.project_dir, "/projects/p");
    // No file of this name may stay behind beside the finished one.
    EXPECT_FALSE(test_support::file_exists(dir.file("init_data.xml.new")));
}

TEST(SlotInitData, AnExistingFileKeepsItsValuesAndGetsANewName) {
    test_support::TEMP_DIR dir;
    test_support::write_file(dir.file("init_data.xml"),
                             "<app_init_data>\n<project_dir>/mine</project_dir>\n<user_name>A &amp;amp; B</user_name>\n"
                             "<checkpoint_period>5</checkpoint_period>\n<comm_obj_name>old</comm_obj_name>\n"
                             "<client_pid>99</client_pid>\n<wu_name>wu_1</wu_name>\n"
                             "<project_preferences>\n<colour>red</colour>\n</project_preferences>\n"
                             "</app_init_data>\n");
    std::set<std::string> names;
    std::string first_preferences;
    // Each round starts from the file the round before wrote, so a value that changes a little
    // with every rewrite is caught by the third.
    for (int start = 0; start < 3; start++) {
        SLOT_SETTINGS settings;  // client_pid 0, no project directory: keep the file's
        APP_INIT_DATA aid;
        std::string error;
        ASSERT_EQ(prepare_slot_init_data(dir.path.string(), settings, aid, error), 0) << error;
        APP_INIT_DATA back;
        read_back(dir.file("init_data.xml"), back);
        EXPECT_STREQ(back.project_dir, "/mine");
        EXPECT_STREQ(back.user_name, "A & B");
        EXPECT_STREQ(back.wu_name, "wu_1");
        EXPECT_EQ(back.checkpoint_period, 5);
        // The process id is not kept as the project directory is: the file's 99 gives way to the 0
        // of the settings.
        EXPECT_EQ(back.client_pid, 0);
        // Fatal, because the string built below from a null pointer would be undefined behaviour.
        ASSERT_NE(back.project_preferences, nullptr);
        // Written and read again and again, the preferences stay one element.
        std::string preferences = back.project_preferences;
        // The search starts at index 1 to pass over the element's own opening tag at index 0; a
        // hit further on would mean one element wrapped in another.
        EXPECT_EQ(preferences.find("<project_preferences>", 1), std::string::npos) << preferences;
        EXPECT_NE(preferences.find("<colour>red</colour>"), std::string::npos) << preferences;
        if (start == 0) first_preferences = preferences;
        EXPECT_EQ(preferences, first_preferences);
        EXPECT_STRNE(back.comm_obj_name, "old");
        names.insert(back.comm_obj_name);
    }
    // The set drops duplicates, so three entries prove that no two starts shared a name.
    EXPECT_EQ(names.size(), 3u);
}

// A file that cannot be read may still hold something the user wants, so the call must fail with
// advice and not replace it.
TEST(SlotInitData, AFileThatDoesNotParseIsLeftAsItWas) {
    test_support::TEMP_DIR dir;
    const std::string broken = "<not_init_data/>\n";
    test_support::write_file(dir.file("init_data.xml"), broken);
    SLOT_SETTINGS settings;
    APP_INIT_DATA aid;
    std::string error;
    EXPECT_NE(prepare_slot_init_data(dir.path.string(), settings, aid, error), 0);
    EXPECT_NE(error.find("init_data.xml cannot be read as init data"), std::string::npos) << error;
    EXPECT_NE(error.find("remove it and slotctl writes a new one"), std::string::npos) << error;
    EXPECT_EQ(test_support::read_file(dir.file("init_data.xml")), broken);
}

TEST(SlotInitData, AMissingSlotIsReported) {
    test_support::TEMP_DIR dir;
    SLOT_SETTINGS settings;
    APP_INIT_DATA aid;
    std::string error;
    EXPECT_NE(prepare_slot_init_data(dir.file("no_such_dir"), settings, aid, error), 0);
    EXPECT_NE(error.find("there is no slot directory"), std::string::npos) << error;
}

TEST(SlotInitData, SegmentNamesAreShortAndPlain) {
    char a[256], b[256];
    make_comm_obj_name(a, sizeof(a));
    make_comm_obj_name(b, sizeof(b));
    EXPECT_STRNE(a, b);
    // With its terminating null the name then fits a buffer of 64 bytes, such as the one used in
    // the next test.
    EXPECT_LT(strlen(a), 64u);
    // The cast matters: isalnum is undefined for a negative char.
    for (const char* p = a; *p; p++) EXPECT_TRUE(isalnum((unsigned char)*p) || *p == '_') << a;
}

TEST(SlotInitData, ANameIsStaleOnlyWhenItsMakerIsGone) {
    CHILD_PROCESS ended;
    ASSERT_TRUE(ended.start({test_support::bin_path("test_child"), "exit", "0"}));
    uint32_t gone = ended.pid;
    int status;
    // The child must have ended and been reaped before its id can count as gone; until then the id
    // still names a process.
    ASSERT_TRUE(ended.wait(30, status));
    ended.release();
    char mine[64];
    make_comm_obj_name(mine, sizeof(mine));
    // The maker of this name is the test process itself, which is still running.
    EXPECT_FALSE(comm_obj_name_is_stale(mine));
    // The id follows the prefix: a child with id 4321 gives slotctl_4321_1_abc, which is stale
    // because that process has ended.
    EXPECT_TRUE(comm_obj_name_is_stale("slotctl_" + std::to_string(gone) + "_1_abc"));
    // None of these is a full name with a usable maker's id: empty, another prefix, letters for
    // the id, id 0, or nothing after the id. They count as not stale, so a name of unknown origin
    // is never taken for a leftover.
    for (const char* other : {"", "noxta_test_1_2", "slotctl_x_1", "slotctl_0_1_a", "slotctl_12"}) {
        EXPECT_FALSE(comm_obj_name_is_stale(other)) << other;
    }
}
