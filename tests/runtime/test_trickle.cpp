// Trickle messages and uploads against real files in a fresh slot, with
// their notices on the channels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/error_codes.h"
#include "runtime/trickle.h"
#include "tests/runtime/runtime_test_support.h"
#include "tests/test_support.h"

namespace {

// Exercises the runtime's trickle and upload calls inside a temporary slot that is the current
// directory while a test runs, so the files they write land where the helpers look. A call such as
// write_trickle_up leaves a file and a notice to send, and ticks put the notice on shm.trickle_up.
// In the other direction, a message on shm.trickle_down takes effect at a tick, and only then do
// the queries see it. Both options are on unless a test clears them.
struct TrickleTest : RuntimeTest {
    test_support::TEMP_DIR slot;
    std::unique_ptr<test_support::CURRENT_DIR> in_slot;

    void SetUp() override {
        in_slot.reset(new test_support::CURRENT_DIR(slot.path));
        rt.config.options.trickle_up_enabled = 1;
        rt.config.options.trickle_down_enabled = 1;
    }
    // Ends the stay in the slot before the members go; in_slot is declared after slot, so
    // destruction alone would keep the same order.
    void TearDown() override { in_slot.reset(); }
    void write(const std::string& name, const std::string& text) { test_support::write_file(slot.file(name), text); }
    std::string read(const std::string& name) { return test_support::read_file(slot.file(name)); }
};

}  // namespace

TEST_F(TrickleTest, TrickleUpNeedsItsOption) {
    rt.config.options.trickle_up_enabled = 0;
    EXPECT_EQ(rt.write_trickle_up("v", "text"), ERR_NO_OPTION);
    EXPECT_FALSE(test_support::file_exists(slot.file("trickle_up.xml")));
}

TEST_F(TrickleTest, LaterTrickleUpReplacesTheEarlierAndOneNoticeGoesOut) {
    EXPECT_EQ(rt.write_trickle_up("first", "<a/>"), 0);
    EXPECT_EQ(rt.write_trickle_up("second", "<b>2</b>"), 0);
    EXPECT_EQ(read("trickle_up.xml"), "<variety>second</variety>\n<b>2</b>");
    // The outgoing notice is given ten ticks, where one is enough for the messages on trickle_down
    // below.
    tick(10);
    EXPECT_EQ(take(shm.trickle_up), "<have_new_trickle_up/>\n");
    tick(10);
    EXPECT_TRUE(take(shm.trickle_up).empty());
}

TEST_F(TrickleTest, EmptyTrickleUpIsNotWrittenWhole) {
    // The variety line is in the file before the call fails, so a file is left behind; without the
    // mark, no notice announces it.
    EXPECT_EQ(rt.write_trickle_up("v", ""), ERR_WRITE_FAILED);
    EXPECT_EQ(read("trickle_up.xml"), "<variety>v</variety>\n");
    EXPECT_FALSE(rt.shared.have_new_trickle_up);
}

TEST_F(TrickleTest, BothNoticesInOneMessageAndAFullChannelKeepsThem) {
    EXPECT_EQ(rt.write_trickle_up("v", "t"), 0);
    EXPECT_EQ(rt.request_upload("result.dat"), 0);
    EXPECT_TRUE(test_support::file_exists(slot.file("noxta_ufr_result.dat")));
    // Fills the channel, so the first ten ticks cannot send; the take below frees it and the kept
    // notices go out together.
    ASSERT_TRUE(shm.trickle_up.put("<not taken/>"));
    tick(10);
    EXPECT_EQ(take(shm.trickle_up), "<not taken/>");
    tick(10);
    EXPECT_EQ(take(shm.trickle_up), "<have_new_trickle_up/>\n<have_new_upload_file/>\n");
}

TEST_F(TrickleTest, StandaloneSendsNoNotice) {
    rt.config.standalone = true;
    // The test still looks at shm itself, which shows that nothing was written to it.
    rt.config.shmem = nullptr;
    EXPECT_EQ(rt.request_upload("x"), 0);
    tick(10);
    EXPECT_TRUE(take(shm.trickle_up).empty());
}

TEST_F(TrickleTest, UploadStatusesAreReadWhenTheClientSaysSo) {
    // The 0x prefix is honoured: 0x10 comes back as 16.
    write("noxta_ufs_hex.dat", "<status>0x10</status>\n");
    write("noxta_ufs_ok.dat", "<status>0</status>\n");
    write("noxta_ufs_empty.dat", "");
    write("noxta_ufs_bad.dat", "<result>done</result>\n");
    ASSERT_TRUE(shm.trickle_down.put("<upload_file_status/>"));
    tick();
    EXPECT_EQ(rt.query_upload("hex.dat"), 16);
    EXPECT_EQ(rt.query_upload("ok.dat"), 0);
    EXPECT_EQ(rt.query_upload("empty.dat"), ERR_NOT_FOUND);
    EXPECT_EQ(rt.query_upload("bad.dat"), ERR_NOT_FOUND);
    EXPECT_EQ(rt.query_upload("never.dat"), ERR_NOT_FOUND);
    EXPECT_EQ(rt.query_upload("ok"), ERR_NOT_FOUND) << "names match whole";
}

TEST_F(TrickleTest, EachRunAppendsAgainAndTheFirstStatusCounts) {
    write("noxta_ufs_out.dat", "<status>-5</status>\n");
    rt.handle_upload_file_status();
    write("noxta_ufs_out.dat", "<status>0</status>\n");
    rt.handle_upload_file_status();
    // The same file was rewritten, so two entries mean the second run appended; the query stops at
    // -5 and never reaches the later 0.
    EXPECT_EQ(rt.shared.upload_statuses.size(), 2u);
    EXPECT_EQ(rt.query_upload("out.dat"), -5);
}

TEST_F(TrickleTest, TrickleDownFilesAreFoundUntilNoneIsLeft) {
    char name[64];
    EXPECT_EQ(rt.find_trickle_down(name, sizeof(name)), 0);
    EXPECT_FALSE(rt.shared.have_trickle_down) << "an empty look clears the mark";
    write("msg_trickle_down_1.xml", "<x/>");
    EXPECT_EQ(rt.find_trickle_down(name, sizeof(name)), 0) << "not looked for until announced";
    ASSERT_TRUE(shm.trickle_down.put("<have_trickle_down/>"));
    tick();
    EXPECT_EQ(rt.find_trickle_down(name, sizeof(name)), 1);
    EXPECT_STREQ(name, "msg_trickle_down_1.xml");
    EXPECT_EQ(rt.find_trickle_down(name, sizeof(name)), 1) << "found again while it is there";
    char small[8];
    // Eight bytes hold seven characters and the terminator, and the cut name still counts as
    // found.
    EXPECT_EQ(rt.find_trickle_down(small, sizeof(small)), 1);
    EXPECT_STREQ(small, "msg_tri") << "cut to the buffer, terminator included";
}

TEST_F(TrickleTest, TrickleDownNeedsItsOption) {
    rt.config.options.trickle_down_enabled = 0;
    // A file with a matching name is there, so the 0 below comes from the option and not from an
    // empty slot.
    write("a_trickle_down", "");
    char name[64];
    EXPECT_EQ(rt.find_trickle_down(name, sizeof(name)), 0);
    ASSERT_TRUE(shm.trickle_down.put("<upload_file_status/>"));
    tick();
    EXPECT_FALSE(take(shm.trickle_down).empty()) << "the channel is not read";
}
