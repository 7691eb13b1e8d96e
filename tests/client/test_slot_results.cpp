// What the slot holds after a run: markers, the archive, the ends of logs.
#include <gtest/gtest.h>

#include <string>

#include "client/slot_markers.h"
#include "client/slot_outputs.h"
#include "client/status_message.h"
#include "tests/test_support.h"
#include "zip/zip_engine.h"

// The first part runs each marker text in a directory of its own; the second checks which files
// clearing removes and which it leaves.
TEST(SlotMarkers, EachMarkerIsSeenAndTheDelayRead) {
    struct {
        const char* temporary_text;  // null: no marker
        bool readable;
        int delay;
        const char* reason;
    } cases[] = {
        {"600\nWaiting to acquire lock\n", true, 600, "Waiting to acquire lock"},
        {"5\n", true, 5, ""},
        {"5\r\nreason\r\n", true, 5, "reason"},
        {"", false, 0, ""},
        {"soon\n", false, 0, ""},
        {"-3\n", false, 0, ""},
    };
    for (const auto& c : cases) {
        test_support::TEMP_DIR dir;
        test_support::write_file(dir.file("noxta_temporary_exit"), c.temporary_text);
        SLOT_MARKERS m;
        read_slot_markers(dir.path.string(), m);
        // The file's presence alone sets this flag. Whether its text gives a delay is told apart
        // by delay_readable, so "soon" or "-3" still counts as a temporary exit, with delay 0 and
        // no reason.
        EXPECT_TRUE(m.temporary_exit);
        EXPECT_FALSE(m.finish_called);
        EXPECT_EQ(m.delay_readable, c.readable) << c.temporary_text;
        EXPECT_EQ(m.temporary_delay, c.delay) << c.temporary_text;
        // The reason comes without its line end, CR LF included: "5\r\nreason\r\n" gives "reason".
        EXPECT_EQ(m.temporary_reason, c.reason) << c.temporary_text;
    }
    test_support::TEMP_DIR dir;
    // An empty file is enough, as this marker counts by existing.
    test_support::write_file(dir.file("noxta_finish_called"), "");
    test_support::write_file(dir.file("noxta_lockfile"), "");
    SLOT_MARKERS m;
    read_slot_markers(dir.path.string(), m);
    EXPECT_TRUE(m.finish_called);
    EXPECT_TRUE(m.lockfile_present);
    EXPECT_FALSE(m.temporary_exit);
    // Adds the second marker so that the clearing below has both to remove.
    test_support::write_file(dir.file("noxta_temporary_exit"), "1\n");
    EXPECT_EQ(clear_slot_markers(dir.path.string()), 0);
    // m still holds finish_called as true from the first read, so this also checks that reading
    // resets old values.
    read_slot_markers(dir.path.string(), m);
    EXPECT_FALSE(m.finish_called);
    EXPECT_FALSE(m.temporary_exit);
    EXPECT_TRUE(m.lockfile_present);  // the lock file is the wrapper's, never the client's
}

TEST(StatusMessage, BothFormsAreRead) {
    // One report serves every parse below, so a value left over from an earlier message would
    // show.
    STATUS_REPORT r;
    // The wrapper's form: three lines.
    ASSERT_TRUE(parse_status_message("<current_cpu_time>1.250000e+01</current_cpu_time>\n"
                                     "<checkpoint_cpu_time>1.000000e+01</checkpoint_cpu_time>\n"
                                     "<fraction_done>2.500000e-01</fraction_done>\n",
                                     r));
    // 1.25 times ten is 12.5, which a double holds exactly, so plain equality will do.
    EXPECT_EQ(r.current_cpu_time, 12.5);
    EXPECT_EQ(r.checkpoint_cpu_time, 10);
    EXPECT_TRUE(r.has_fraction);
    EXPECT_EQ(r.fraction_done, 0.25);
    EXPECT_FALSE(r.want_network);
    // The timer's form without a fraction, with its optional lines.
    ASSERT_TRUE(parse_status_message("<current_cpu_time>3.000000e+00</current_cpu_time>\n"
                                     "<checkpoint_cpu_time>0.000000e+00</checkpoint_cpu_time>\n"
                                     "<want_network>1</want_network>\n<bytes_received>2048.000000</bytes_received>\n",
                                     r));
    // The message before set this to true; a message without a fraction must turn it off again.
    EXPECT_FALSE(r.has_fraction);
    EXPECT_TRUE(r.want_network);
    // The message has no line for bytes sent, so the count reads 0.
    EXPECT_EQ(r.bytes_sent, 0);
    EXPECT_EQ(r.bytes_received, 2048);
    // A fraction without the CPU times does not make a status message.
    EXPECT_FALSE(parse_status_message("<fraction_done>0.5</fraction_done>\n", r));
    EXPECT_FALSE(parse_status_message("", r));
}

TEST(SlotOutputs, ArchiveMembersAreListed) {
    test_support::TEMP_DIR dir;
    // Declared after dir and therefore destroyed before it: Windows does not remove a directory
    // that is still a process's current one.
    test_support::CURRENT_DIR here(dir.path);
    test_support::write_file("a.txt", "12345");
    test_support::write_file("b.txt", "");
    const char* files[] = {"a.txt", "b.txt"};
    ZIP_CREATE_OPTIONS options;
    options.quiet = true;
    ASSERT_EQ(zip_create_archive("out.zip", files, 2, options), ZIP_OK);
    std::vector<ZIP_MEMBER_INFO> members;
    std::string error;
    ASSERT_TRUE(list_archive_members("out.zip", members, error)) << error;
    // Fatal, since the lines below index both members.
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "a.txt");
    EXPECT_EQ(members[0].size, 5u);
    // An empty file is still listed, and the members come in the order they were given to the
    // archive.
    EXPECT_EQ(members[1].name, "b.txt");
    EXPECT_FALSE(list_archive_members("missing.zip", members, error));
    // A missing archive has this exact word as its error, which tells it from a damaged one, where
    // only some message is required.
    EXPECT_EQ(error, "missing");
    test_support::write_file("bad.zip", "not an archive");
    EXPECT_FALSE(list_archive_members("bad.zip", members, error));
    EXPECT_FALSE(error.empty());
}

TEST(SlotOutputs, LastLinesOfALog) {
    test_support::TEMP_DIR dir;
    std::string path = dir.file("stderr.txt");
    // Nothing has been written yet: a log that does not exist gives no lines and is no error.
    EXPECT_TRUE(last_lines(path, 5).empty());
    std::string text;
    for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\r\n";
    text += "no end";
    test_support::write_file(path, text);
    // The text has 101 lines, the last without an end. That one counts as a line too, and the
    // others lose their CR as well as their LF.
    EXPECT_EQ(last_lines(path, 3), (std::vector<std::string>{"line 99", "line 100", "no end"}));
    test_support::write_file(path, "one\n");
    // Asked for three lines, a shorter log gives what it has, and its final line end does not add
    // an empty line.
    EXPECT_EQ(last_lines(path, 3), (std::vector<std::string>{"one"}));
    // Only the end of a long log is read; its lines are whole but cut long ones.
    test_support::write_file(path, std::string(200000, 'x') + "\nlast\n");
    std::vector<std::string> tail = last_lines(path, 2);
    ASSERT_EQ(tail.size(), 2u);
    // The line of 200000 characters comes back as 300, yet still counts as one line, so the short
    // line after it keeps its place.
    EXPECT_EQ(tail[0].size(), 300u);
    EXPECT_EQ(tail[1], "last");
}
