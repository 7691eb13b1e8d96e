// The channel protocol, the name rule, and segments created, attached and
// detached by real processes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/process.h"
#include "link/shmem.h"
#include "tests/test_segment.h"
#include "tests/test_support.h"

namespace {

// Exercises the shared-memory link from one channel in plain memory up to segments used by two
// processes. A channel holds one message: put fills it and fails while it is full, overwrite
// replaces what waits, and take empties it. The segment tests create under a unique name, attach
// by that name and check that both mappings show the same messages. The bell tests cover a count
// kept beyond the channels, which shmem_ring advances. Where a second process is needed, the
// channel_peer program plays it and reports through its exit status.
struct CHANNEL_CASE {
    const char* what;
    std::vector<std::string> puts;  // put in order, then one take
    bool overwrite_last;            // the last text goes in by overwrite
    // Holds results of put only, so a case that ends in an overwrite has one entry fewer than
    // puts.
    std::vector<bool> put_results;
    bool take_result;
    // For a take that fails, this is what the buffer held before the call.
    std::string taken;
};

}  // namespace

TEST(Channel, ProtocolCases) {
    // A channel is 1024 bytes: one for the flag and one for the terminating zero leave 1022 for
    // text.
    std::string s1022(1022, 'a'), s1023(1023, 'b');
    const CHANNEL_CASE cases[] = {
        {"1022 characters arrive whole", {s1022}, false, {true}, true, s1022},
        {"1023 characters lose the last", {s1023}, false, {true}, true, s1023.substr(0, 1022)},
        {"second put on a full channel fails", {"first", "second"}, false, {true, false}, true, "first"},
        {"overwrite replaces a waiting message", {"first", "second"}, true, {true}, true, "second"},
        {"overwrite of an empty channel", {"only"}, true, {}, true, "only"},
        {"empty message", {""}, false, {true}, true, ""},
        {"take on an empty channel", {}, false, {}, false, "untouched"},
    };
    for (const CHANNEL_CASE& c : cases) {
        MESSAGE_CHANNEL channel;
        // A zero flag means empty, so the channel must be zeroed before its first put.
        memset(&channel, 0, sizeof(channel));
        std::vector<bool> results;
        for (size_t i = 0; i < c.puts.size(); i++) {
            // With "first" and "second" and overwrite_last set, "first" goes in by put and
            // "second" by overwrite, so results ends as {true}.
            if (c.overwrite_last && i + 1 == c.puts.size()) {
                channel.overwrite(c.puts[i].c_str());
            } else {
                results.push_back(channel.put(c.puts[i].c_str()));
            }
        }
        EXPECT_EQ(results, c.put_results) << c.what;
        // Fullness is the flag and not the text length, so even an empty message fills the
        // channel.
        EXPECT_EQ(channel.is_full(), !c.puts.empty()) << c.what;
        char out[MESSAGE_BUFFER_SIZE];
        // A known text in the buffer shows that a failed take writes nothing to it.
        strcpy(out, "untouched");
        EXPECT_EQ(channel.take(out), c.take_result) << c.what;
        EXPECT_EQ(std::string(out), c.taken) << c.what;
        EXPECT_FALSE(channel.is_full()) << c.what;
        EXPECT_TRUE(channel.put("again")) << c.what << ": the channel is free after a take";
    }
}

TEST(Channel, LayoutHasTheFlagFirstAndTheTextAfterIt) {
    CLIENT_SHMEM shm;
    shm.clear();
    ASSERT_TRUE(shm.status.put("<x/>"));
    const unsigned char* bytes = (const unsigned char*)&shm;
    // The status channel is the sixth block of 1024 bytes: its flag is at 5 * 1024 = 5120 and its
    // text starts at 5121.
    EXPECT_EQ(bytes[5120], 1);
    EXPECT_STREQ((const char*)bytes + 5121, "<x/>");
    for (int channel = 0; channel < 8; channel++) {
        // Channel 5 is the status channel just filled; the flags of the other seven must still be
        // zero.
        if (channel == 5) continue;
        EXPECT_EQ(bytes[channel * 1024], 0) << channel;
    }
}

TEST(SegmentName, PrefixesAndRefusesWhatWouldBeCut) {
    char out[SHMEM_NAME_SIZE];
    EXPECT_TRUE(shmem_segment_name("slot_3", out));
    EXPECT_STREQ(out, "shm_slot_3");
    EXPECT_TRUE(shmem_segment_name("", out));
    EXPECT_STREQ(out, "shm_");
    // "Global\\shm_" is 11 characters: 244 more fill 255 exactly.
    std::string fits(244, 'n'), too_long(245, 'n');
    // The result is only 4 + 244 = 248 characters long, but the limit is set by the longer global
    // prefix, so one name is accepted or refused alike in either form.
    EXPECT_TRUE(shmem_segment_name(fits.c_str(), out));
    EXPECT_EQ(strlen(out), 248u);
    // One character more would make 11 + 245 = 256. The name is refused and the output emptied, so
    // no shortened name is left that could match another segment.
    EXPECT_FALSE(shmem_segment_name(too_long.c_str(), out));
    EXPECT_STREQ(out, "");
}

TEST(Segment, CreateThenAttachSeesTheSameBytes) {
    for (bool try_global : {true, false}) {
        TEST_SEGMENT created(try_global);
        ASSERT_TRUE(created.segment.attached());
        CLIENT_SHMEM* shm = created.shm();
        for (int i = 0; i < CLIENT_SHMEM_SIZE; i++) ASSERT_EQ(((char*)shm)[i], 0) << "new segments are empty";
        SHMEM_SEGMENT attached;
        ASSERT_TRUE(shmem_attach_segment(created.name.c_str(), attached)) << try_global;
        // The put goes through the attached mapping and the take through the creator's, which
        // works only if both map the same memory.
        ASSERT_TRUE(attached.shmem()->heartbeat.put("<heartbeat/>"));
        char out[MESSAGE_BUFFER_SIZE];
        ASSERT_TRUE(shm->heartbeat.take(out));
        EXPECT_STREQ(out, "<heartbeat/>");
        EXPECT_EQ(shmem_detach_segment(attached), 0);
        EXPECT_FALSE(attached.attached());
    }
}

TEST(Segment, AttachWithoutSuchSegmentFails) {
    SHMEM_SEGMENT segment;
    std::string name = "shm_" + unique_comm_obj_name();
    EXPECT_FALSE(shmem_attach_segment(name.c_str(), segment));
    EXPECT_FALSE(segment.attached());
}

// (Win32 keeps "Global\\" and session names apart, so each form is tried
// against a first segment of its own form.)
TEST(Segment, SecondCreateFailsAndLeavesTheFirstAlone) {
    for (bool try_global : {true, false}) {
        TEST_SEGMENT first(try_global);
        ASSERT_TRUE(first.shm()->control.put("<quit/>"));
        SHMEM_SEGMENT second;
        // Creating must fail on a name in use instead of opening the existing segment, and must
        // leave the output segment unattached.
        EXPECT_FALSE(shmem_create_segment(first.name.c_str(), CLIENT_SHMEM_SIZE, try_global, second));
        EXPECT_FALSE(second.attached());
        SHMEM_SEGMENT attached;
        ASSERT_TRUE(shmem_attach_segment(first.name.c_str(), attached));
        char out[MESSAGE_BUFFER_SIZE];
        // The message put before the failed create is still waiting, so that attempt neither
        // cleared nor replaced the first segment.
        EXPECT_TRUE(attached.shmem()->control.take(out));
        EXPECT_STREQ(out, "<quit/>");
        shmem_detach_segment(attached);
    }
}

TEST(Segment, AttachRefusesASegmentTooSmallForTheChannels) {
    // 100 bytes do not hold even one channel of 1024, so using the channels of such a mapping
    // would run past its end.
    TEST_SEGMENT small(true, 100);
    SHMEM_SEGMENT attached;
    EXPECT_FALSE(shmem_attach_segment(small.name.c_str(), attached));
}

TEST(Segment, RemovedNameCanBeCreatedAgain) {
    std::string name = "shm_" + unique_comm_obj_name();
    SHMEM_SEGMENT a;
    ASSERT_TRUE(shmem_create_segment(name.c_str(), CLIENT_SHMEM_SIZE, true, a));
    // Both steps are needed for the name to go: a Win32 mapping lives until its last handle is
    // closed, a POSIX object until its name is unlinked.
    shmem_detach_segment(a);
    EXPECT_EQ(shmem_remove_segment(name.c_str()), 0);
    SHMEM_SEGMENT b;
    EXPECT_FALSE(shmem_attach_segment(name.c_str(), b)) << "the name is gone once removed and detached";
    ASSERT_TRUE(shmem_create_segment(name.c_str(), CLIENT_SHMEM_SIZE, true, b));
    shmem_detach_segment(b);
    // No TEST_SEGMENT owns this name, so the test removes it itself; a POSIX object would outlive
    // the process.
    shmem_remove_segment(name.c_str());
}

// Messages cross to another process and back, in order, cut as in one
// process.
TEST(Segment, ChannelsCarryMessagesBetweenTwoProcesses) {
    TEST_SEGMENT created;
    CLIENT_SHMEM* shm = created.shm();
    // The lengths cover an empty message, the longest that arrives whole, and one of 1500
    // characters that is cut to 1022.
    std::vector<std::string> texts = {"<suspend/>", "", std::string(1022, 'x'), std::string(1500, 'y'), "<resume/>"};
    CHILD_PROCESS peer;
    ASSERT_TRUE(peer.start({test_support::bin_path("channel_peer"), created.name, "echo",
                            std::to_string(texts.size())}));
    for (const std::string& text : texts) {
        // Each put follows the echo of the text before it, so its success also shows that the peer
        // has emptied the control channel.
        ASSERT_TRUE(shm->control.put(text.c_str()));
        char out[MESSAGE_BUFFER_SIZE];
        // A take on an empty channel returns false, so it can be polled until the echo is there.
        ASSERT_TRUE(test_support::wait_for([&] { return shm->status.take(out); }, 60, 0.001))
            << "no echo of " << text.substr(0, 20);
        EXPECT_EQ(std::string(out), text.substr(0, 1022));
    }
    int status = -1;
    ASSERT_TRUE(peer.wait(60, status));
    EXPECT_EQ(status, 0);
}

TEST(Segment, AnotherProcessAttachesOnlyWhileTheSegmentExists) {
    std::string name;
    {
        TEST_SEGMENT created(false);
        // The name is copied out because the segment ends with the inner block, and the second
        // peer must look for it after that.
        name = created.name;
        CHILD_PROCESS peer;
        ASSERT_TRUE(peer.start({test_support::bin_path("channel_peer"), name, "attach"}));
        int status = -1;
        ASSERT_TRUE(peer.wait(60, status));
        EXPECT_EQ(status, 0) << "the plain name alone is found";
    }
    CHILD_PROCESS peer;
    ASSERT_TRUE(peer.start({test_support::bin_path("channel_peer"), name, "attach"}));
    int status = -1;
    ASSERT_TRUE(peer.wait(60, status));
    // The peer exits with 3 here, where the same call gave 0 while the segment existed.
    EXPECT_EQ(status, 3);
}

// The application finds a bell only in a segment made by a client that
// rings: at least RINGING_SHMEM_SIZE bytes and the mark in place.
TEST(Bell, OnlyARingingSegmentHasOne) {
    struct CASE {
        const char* what;
        bool ringing;
        // Read only for segments that do not ring; the ringing case leaves it 0.
        size_t plain_size;
        bool has_bell;
    } cases[] = {
        {"a segment of the channels alone", false, CLIENT_SHMEM_SIZE, false},
        {"room for a bell, but no mark", false, RINGING_SHMEM_SIZE, false},
        {"a client that rings", true, 0, true},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<TEST_SEGMENT> created(c.ringing ? new TEST_SEGMENT(RINGING)
                                                        : new TEST_SEGMENT(true, c.plain_size));
        SHMEM_SEGMENT attached;
        // A missing bell is no reason to refuse the segment: attaching succeeds in all three cases
        // and only the bell pointer differs.
        ASSERT_TRUE(shmem_attach_segment(created->name.c_str(), attached)) << c.what;
        EXPECT_EQ(attached.bell != nullptr, c.has_bell) << c.what;
        if (c.has_bell) {
            const char* bytes = (const char*)attached.view;
            // The mark is seven characters and its terminating zero; the explicit length of 8
            // brings that zero into the comparison.
            EXPECT_EQ(std::string(bytes + CLIENT_SHMEM_SIZE, 8), std::string("nxbell1", 8)) << c.what;
            EXPECT_EQ((const char*)attached.bell, bytes + 8192) << c.what;
        }
        ASSERT_TRUE(attached.shmem()->status.put("<x/>")) << c.what << ": the channels are where they always are";
        EXPECT_EQ(((const char*)created->shm())[5120], 1) << c.what;
        shmem_detach_segment(attached);
    }
}

// A ring counts on the bell that both sides see; a ring of a segment
// without one touches nothing past the channels (the mapping ends there).
TEST(Bell, ARingMovesTheCountBothSidesSee) {
    TEST_SEGMENT created(RINGING);
    SHMEM_SEGMENT attached;
    ASSERT_TRUE(shmem_attach_segment(created.name.c_str(), attached));
    ASSERT_NE(attached.bell, nullptr);
    // The count is compared with its value at the start, so the test does not depend on where it
    // begins.
    uint32_t before = attached.bell->rings;
    shmem_ring(created.segment);
    // One ring comes from each side, and both mappings must then show a count two higher.
    shmem_ring(attached);
    EXPECT_EQ(attached.bell->rings, before + 2);
    EXPECT_EQ(created.segment.bell->rings, before + 2);
    shmem_detach_segment(attached);
    TEST_SEGMENT plain;
    ASSERT_EQ(plain.segment.bell, nullptr);
    shmem_ring(plain.segment);
    EXPECT_FALSE(plain.shm()->trickle_down.is_full());
}

// Another process, playing a client that rings, puts a message and rings;
// against a segment without a bell it says so.
TEST(Bell, AnotherProcessRingsAfterItsPut) {
    for (bool ringing : {true, false}) {
        std::unique_ptr<TEST_SEGMENT> created(ringing ? new TEST_SEGMENT(RINGING) : new TEST_SEGMENT());
        // Read before the peer starts, or its ring could already be in the count; without a bell
        // there is no pointer to read through.
        uint32_t before = ringing ? created->segment.bell->rings : 0;
        CHILD_PROCESS peer;
        ASSERT_TRUE(peer.start({test_support::bin_path("channel_peer"), created->name, "ring", "<quit/>"}));
        int status = -1;
        ASSERT_TRUE(peer.wait(60, status));
        // The peer exits with 5 when the segment it attached has no bell.
        EXPECT_EQ(status, ringing ? 0 : 5);
        if (!ringing) continue;
        EXPECT_EQ(created->segment.bell->rings, before + 1);
        char out[MESSAGE_BUFFER_SIZE];
        ASSERT_TRUE(created->shm()->control.take(out));
        EXPECT_STREQ(out, "<quit/>");
    }
}
