// What the slot holds after a run: markers, the archive, the ends of logs,
// and the summary made of them.
#include <gtest/gtest.h>

#include <string>

#include "client/run_summary.h"
#include "client/slot_markers.h"
#include "client/slot_outputs.h"
#include "client/status_message.h"
#include "tests/test_support.h"
#include "zip/zip_engine.h"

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
        EXPECT_TRUE(m.temporary_exit);
        EXPECT_FALSE(m.finish_called);
        EXPECT_EQ(m.delay_readable, c.readable) << c.temporary_text;
        EXPECT_EQ(m.temporary_delay, c.delay) << c.temporary_text;
        EXPECT_EQ(m.temporary_reason, c.reason) << c.temporary_text;
    }
    test_support::TEMP_DIR dir;
    test_support::write_file(dir.file("noxta_finish_called"), "");
    test_support::write_file(dir.file("noxta_lockfile"), "");
    SLOT_MARKERS m;
    read_slot_markers(dir.path.string(), m);
    EXPECT_TRUE(m.finish_called);
    EXPECT_TRUE(m.lockfile_present);
    EXPECT_FALSE(m.temporary_exit);
    test_support::write_file(dir.file("noxta_temporary_exit"), "1\n");
    EXPECT_EQ(clear_slot_markers(dir.path.string()), 0);
    read_slot_markers(dir.path.string(), m);
    EXPECT_FALSE(m.finish_called);
    EXPECT_FALSE(m.temporary_exit);
    EXPECT_TRUE(m.lockfile_present);  // the lock file is the wrapper's, never the client's
}

TEST(StatusMessage, BothFormsAreRead) {
    STATUS_REPORT r;
    // The wrapper's form: three lines.
    ASSERT_TRUE(parse_status_message("<current_cpu_time>1.250000e+01</current_cpu_time>\n"
                                     "<checkpoint_cpu_time>1.000000e+01</checkpoint_cpu_time>\n"
                                     "<fraction_done>2.500000e-01</fraction_done>\n",
                                     r));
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
    EXPECT_FALSE(r.has_fraction);
    EXPECT_TRUE(r.want_network);
    EXPECT_EQ(r.bytes_sent, 0);
    EXPECT_EQ(r.bytes_received, 2048);
    EXPECT_FALSE(parse_status_message("<fraction_done>0.5</fraction_done>\n", r));
    EXPECT_FALSE(parse_status_message("", r));
}

TEST(SlotOutputs, ArchiveMembersAreListed) {
    test_support::TEMP_DIR dir;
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
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "a.txt");
    EXPECT_EQ(members[0].size, 5u);
    EXPECT_EQ(members[1].name, "b.txt");
    EXPECT_FALSE(list_archive_members("missing.zip", members, error));
    EXPECT_EQ(error, "missing");
    test_support::write_file("bad.zip", "not an archive");
    EXPECT_FALSE(list_archive_members("bad.zip", members, error));
    EXPECT_FALSE(error.empty());
}

TEST(SlotOutputs, LastLinesOfALog) {
    test_support::TEMP_DIR dir;
    std::string path = dir.file("stderr.txt");
    EXPECT_TRUE(last_lines(path, 5).empty());
    std::string text;
    for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\r\n";
    text += "no end";
    test_support::write_file(path, text);
    EXPECT_EQ(last_lines(path, 3), (std::vector<std::string>{"line 99", "line 100", "no end"}));
    test_support::write_file(path, "one\n");
    EXPECT_EQ(last_lines(path, 3), (std::vector<std::string>{"one"}));
    // Only the end of a long log is read; its lines are whole but cut long ones.
    test_support::write_file(path, std::string(200000, 'x') + "\nlast\n");
    std::vector<std::string> tail = last_lines(path, 2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].size(), 300u);
    EXPECT_EQ(tail[1], "last");
}

TEST(RunSummary, AFailureShowsTheLogsAndASuccessItsArchive) {
    RUN_SUMMARY failed;
    failed.end.exit_code = 195;
    failed.stderr_tail = {"12:00:01 (77): app exit status: 0x3"};
    failed.has_report = true;
    failed.last.current_cpu_time = 1.25;
    failed.highest_cpu_time = 7.5;
    failed.highest_checkpoint_cpu_time = 6;
    failed.last.has_fraction = true;
    failed.last.fraction_done = 0.5;
    failed.elapsed = 12;
    std::string text = render_summary(failed);
    EXPECT_NE(text.find("exit        status 195: a task ended with a non-zero exit code"), std::string::npos) << text;
    EXPECT_NE(text.find("reported    50.0% done, CPU time 1.2 s, at the last checkpoint 0.0 s\n"
                        "              the highest reported: CPU time 7.5 s, at a checkpoint 6.0 s\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("stderr.txt  (last 1 lines)\n              12:00:01 (77): app exit status: 0x3\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("markers     none"), std::string::npos) << text;
    EXPECT_EQ(text.find("hint"), std::string::npos) << "a task's failure is not the job file's\n" << text;
    EXPECT_EQ(text.find("next"), std::string::npos) << text;

    // After a kill: how to go on.
    RUN_SUMMARY killed;
    killed.end.killed = true;
    killed.end.exit_code = 137;
    killed.slot = "myslot";
    killed.markers.lockfile_present = true;
    text = render_summary(killed);
    EXPECT_NE(text.find("next        slotctl run myslot starts the wrapper again, which goes on from its checkpoint "
                        "(--restart does so at once)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("lock file   noxta_lockfile is still there (the wrapper did not end through its exit path; "
                        "the next start takes it over)"),
              std::string::npos)
        << text;

    // A failure that the wrapper puts down to the job file points to the
    // check; the same status for another cause (a packing that found
    // nothing, a full disk) does not. An archive that a job which did not
    // finish has not made is no fault of its own.
    RUN_SUMMARY bad_job;
    bad_job.end.exit_code = 1;
    bad_job.slot = "myslot";
    bad_job.archive_name = "out.zip";
    bad_job.archive_error = "missing";
    bad_job.archive_missing = true;
    const char* hint = "hint        slotctl check myslot reads job.xml as the wrapper does and names each problem "
                       "with its line\n";
    text = render_summary(bad_job);
    EXPECT_NE(text.find("archive     out.zip: not made (the job did not finish)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(hint), std::string::npos) << text;
    bad_job.job_file_problem = true;
    text = render_summary(bad_job);
    EXPECT_NE(text.find(hint), std::string::npos) << text;

    RUN_SUMMARY done;
    done.markers.finish_called = true;
    done.starts = 2;
    done.stderr_tail = {"not shown"};
    done.archive_name = "out.zip";
    done.archive_listed = true;
    for (int i = 0; i < 25; i++) done.members.push_back({"f" + std::to_string(i), (uint64_t)i});
    text = render_summary(done);
    EXPECT_EQ(text.find("not shown"), std::string::npos) << text;
    EXPECT_NE(text.find("markers     noxta_finish_called"), std::string::npos) << text;
    EXPECT_NE(text.find("starts      2, elapsed 0:00"), std::string::npos) << text;
    EXPECT_NE(text.find("archive     out.zip: 25 members\n              f0 (0 bytes)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("f19 (19 bytes)\n              ... and 5 more\n"), std::string::npos) << text;
    EXPECT_NE(text.find("lock file   released"), std::string::npos) << text;
    EXPECT_NE(text.find("reported    no status message came"), std::string::npos) << text;

    // A finished job whose last report that came says less than all.
    done.has_report = true;
    done.last.has_fraction = true;
    done.last.fraction_done = 0.874;
    text = render_summary(done);
    EXPECT_NE(text.find("reported    87.4% done, CPU time 0.0 s, at the last checkpoint 0.0 s\n              the "
                        "finish's report of 100% did not come through; noxta_finish_called says the job is done\n"),
              std::string::npos)
        << text;
    done.last.fraction_done = 1;
    EXPECT_EQ(render_summary(done).find("did not come through"), std::string::npos);
}
