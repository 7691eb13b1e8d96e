// The summary slotctl prints when a run is over, made of what the slot holds.
#include <gtest/gtest.h>

#include <string>

#include "slotctl/run_summary.h"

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
