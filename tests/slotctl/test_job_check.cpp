// slotctl check on broken job files: every problem, its exact words and its
// line; and what a clean file sums up to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slotctl/job_check.h"
#include "common/error_codes.h"
#include "tests/slotctl/client_test_support.h"

namespace {

std::vector<std::string> problem_lines(const JOB_CHECK& check) {
    std::vector<std::string> lines;
    for (const JOB_CHECK_PROBLEM& p : check.problems) lines.push_back(std::to_string(p.line) + ": " + p.message);
    return lines;
}

}  // namespace

TEST(JobCheck, EachProblemWithItsLine) {
    const std::string app = std::string("prog") + NOXTA_EXE_SUFFIX;
    const std::string task_head = "<job_desc>\n<task>\n<application>" + app + "</application>\n";
    struct {
        const char* what;
        std::string job;
        int result;
        std::vector<std::string> problems;
    } cases[] = {
        {"stray tags and texts", "<job_desc>\n  <foo>bar</foo>\n  text\n</job_desc>\n", 0,
         {"2: unexpected tag in job.xml: foo", "2: unexpected text in job.xml: bar", "2: unexpected tag in job.xml: /foo",
          "3: unexpected text in job.xml: text"}},
        {"a misspelt element inside a task", task_head + "<comand_line>-x</comand_line>\n</task>\n</job_desc>\n", 0,
         {"4: unknown element <comand_line> in a task; the wrapper ignores it", "4: TASK::parse(): unexpected text -x"}},
        {"numbers and flags that do not parse",
         task_head + "<weight>heavy</weight>\n<time_limit>1h</time_limit>\n<daemon>yes</daemon>\n<weight/>\n</task>\n"
                     "</job_desc>\n",
         0,
         {"4: the value of weight is not a number; the task keeps its weight of 1",
          "5: the value of time_limit is not a number of seconds; the task keeps no time limit",
          "6: the value of daemon is neither empty (<daemon/>) nor a whole number; the flag stays off",
          "7: the value of weight is not a number; the task keeps its weight of 1"}},
        {"a pattern that does not compile, and the one after it",
         "<job_desc>\n<zip_output>\n<zipfilename>out.zip</zipfilename>\n<filename>(unclosed</filename>\n"
         "<filename>[z-a]</filename>\n</zip_output>\n</job_desc>\n",
         1,
         {"4: re_comp_w() failed: -4 (REGEXP ERROR: unterminated ()) for the pattern (unclosed; the job ends with "
          "status 1",
          "5: re_comp_w() failed: -5 (REGEXP ERROR: invalid [] range) for the pattern [z-a]; the job ends with "
          "status 1"}},
        {"a pattern over 255 characters",
         "<job_desc>\n<zip_output>\n<filename>" + std::string(300, 'a') + "</filename>\n</zip_output>\n</job_desc>\n",
         0,
         // The wrapper reads on without the pattern: its text and end tag come as items of their own.
         {"3: unexpected tag in job.xml: filename", "3: a filename pattern holds at most 255 characters",
          "3: unexpected tag in job.xml: " + std::string(300 - 256, 'a'), "3: unexpected tag in job.xml: /filename"}},
        {"a command line over the limit",
         task_head + "<command_line>" + std::string(8192, 'x') + "</command_line>\n</task>\n<bad/>\n</job_desc>\n",
         ERR_XML_SYNTAX,
         {"4: job.xml: command_line of task " + app +
              " is longer than 8191 characters (after macro expansion); the job file counts as malformed (-112)",
          "6: unexpected tag in job.xml: bad/"}},
        {"programs that are not there",
         "<job_desc>\n<task>\n<application>missing</application>\n</task>\n<task>\n<command_line>x</command_line>\n"
         "</task>\n<task><application>$PROJECT_DIR/anywhere</application></task>\n<task><application>" +
             std::string(256, 'n') + "</application></task>\n<task><application>linked</application></task>\n"
                                     "</job_desc>\n",
         0,
         {"3: application missing is neither in the slot (SLOT) nor a $PROJECT_DIR path; the wrapper would end the "
          "job with status 1",
          "5: a task without an application; the wrapper cannot start it",
          "9: the application's name is longer than 255 characters; the wrapper counts it as missing",
          "10: application linked is a soft link to SLOT_GONE, which does not exist; the wrapper would end the job "
          "with status 1"}},
        {"a program named without its extension",
         "<job_desc>\n<task>\n<application>tool</application>\n</task>\n</job_desc>\n", 0,
         {"3: application tool is neither in the slot (SLOT) nor a $PROJECT_DIR path; the wrapper would end the "
          "job with status 1 (the slot has tool.sh: name it so)"}},
        {"a file that ends too soon", task_head + "</task>\n<task>\n", ERR_XML_SYNTAX,
         {"6: the file ends inside <task>; the job file is not well formed (-112)"}},
        {"no job_desc at all", "<?xml version=\"1.0\"?>\n<!-- a job -->\n<jobdesc/>\n", ERR_XML_SYNTAX,
         {"3: the first element is not <job_desc>; the job file is not well formed (-112)"}},
    };
    for (const auto& c : cases) {
        TEST_SLOT slot;
        slot.write(app, "a program");
        slot.write("linked", "<soft_link>gone</soft_link>\n");
        slot.write("tool.sh", "#!/bin/sh\n");
        slot.write("job.xml", c.job);
        JOB_CHECK check;
        check_job_file(slot.file("job.xml"), check);
        EXPECT_TRUE(check.opened) << c.what;
        EXPECT_EQ(check.result, c.result) << c.what;
        std::vector<std::string> expected;
        for (std::string line : c.problems) {
            size_t gone = line.find("SLOT_GONE");
            if (gone != std::string::npos) line.replace(gone, 9, (test_support::fs::path(slot.path()) / "gone").string());
            for (size_t at; (at = line.find("SLOT")) != std::string::npos;) line.replace(at, 4, slot.path());
            expected.push_back(line);
        }
        EXPECT_EQ(problem_lines(check), expected) << c.what;
        EXPECT_FALSE(check.clean()) << c.what;
    }
}

TEST(JobCheck, ACleanFileAndWhatItHolds) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("init_data.xml", "<app_init_data>\n<project_dir>/p</project_dir>\n</app_init_data>\n");
    slot.write("job.xml", "<?xml version=\"1.0\"?>\n<job_desc>\n" + task_element(child, "exit 0") +
                              task_element(child, "sleep 1", "<daemon/>") +
                              "<unzip_input><zipfilename>in.zip</zipfilename></unzip_input>\n"
                              "<zip_output><zipfilename>out.zip</zipfilename><filename>.*\\.txt</filename>"
                              "<filename>^a</filename></zip_output>\n</job_desc>\n");
    JOB_CHECK check;
    check_job_file(slot.path(), check);  // the slot stands for its job.xml
    EXPECT_TRUE(check.clean()) << render_job_check(check);
    EXPECT_EQ(render_job_check(check), slot.file("job.xml") +
                                           ": no problems: 1 task, 1 daemon, 1 input archive, output archive "
                                           "out.zip (2 patterns)\n");
}

TEST(JobCheck, AMissingFileAndTheReportOfProblems) {
    TEST_SLOT slot;
    JOB_CHECK check;
    check_job_file(slot.file("job.xml"), check);
    EXPECT_FALSE(check.opened);
    EXPECT_EQ(render_job_check(check),
              slot.file("job.xml") + ": there is no such file; the wrapper would end the job with status -108\n");

    slot.write("job.xml", "<job_desc>\n<foo/>\n");
    check_job_file(slot.file("job.xml"), check);
    EXPECT_EQ(render_job_check(check),
              slot.file("job.xml") + ":2: unexpected tag in job.xml: foo/\n" + slot.file("job.xml") +
                  ":3: the file ends inside <job_desc>; the job file is not well formed (-112)\n" +
                  slot.file("job.xml") +
                  ": 2 problems; the wrapper would end the job with status -112 (job.xml is not a well-formed job "
                  "file); read: 0 tasks, 0 daemons, 0 input archives, no output archive\n");

    slot.write("job.xml", "<job_desc>\n<task><application>prog</application></task>\n</job_desc>\n");
    check_job_file(slot.file("job.xml"), check);
    EXPECT_EQ(render_job_check(check),
              slot.file("job.xml") + ":2: application prog is neither in the slot (" + slot.path() +
                  ") nor a $PROJECT_DIR path; the wrapper would end the job with status 1\n" + slot.file("job.xml") +
                  ": 1 problem; the wrapper would end the job with status 1 (a task's program is missing); read: 1 "
                  "task, 0 daemons, 0 input archives, no output archive\n");
}

TEST(JobCheck, LinesSkipSpaceAndComments) {
    std::string text = "<job_desc>\n\n  <!-- one\n two -->\n  <task>";
    EXPECT_EQ(line_at_offset(text, 0), 1);
    EXPECT_EQ(line_at_offset(text, 10), 5);
    EXPECT_EQ(line_at_offset(text, 1000), 5);
}

TEST(JobCheck, SlotctlCheckTellsByItsStatus) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_file(task_element(child, "exit 0")));
    SLOTCTL_RESULT clean = run_slotctl({"check", slot.file("job.xml")}, slot.path());
    EXPECT_EQ(clean.exit_code, 0) << clean.output;
    EXPECT_NE(clean.output.find(": no problems: 1 task"), std::string::npos) << clean.output;
    slot.write("job.xml", job_file(task_element("nothere", "exit 0")));
    SLOTCTL_RESULT broken = run_slotctl({"check", slot.file("job.xml")}, slot.path());
    EXPECT_EQ(broken.exit_code, 1) << broken.output;
    EXPECT_NE(broken.output.find("job.xml:3: application nothere is neither in the slot"), std::string::npos)
        << broken.output;
}
