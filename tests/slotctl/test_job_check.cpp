// slotctl check on broken job files: every problem in the check's own
// words on its line, what the slot makes likely to fail as warnings, and
// what a clean file sums up to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slotctl/job_check.h"
#include "common/error_codes.h"
#include "common/program_file.h"
#include "tests/slotctl/client_test_support.h"

namespace {

namespace fs = test_support::fs;

// Puts each problem into the form `line: severity: message`, in the order the check holds them, so
// comparing two lists settles text, severity, line, order and number at once. The file's path,
// which render_job_check puts in front, is left out here.
std::vector<std::string> problem_lines(const JOB_CHECK& check) {
    std::vector<std::string> lines;
    for (const JOB_CHECK_PROBLEM& p : check.problems) {
        lines.push_back(std::to_string(p.line) + (p.warning ? ": warning: " : ": error: ") + p.message);
    }
    return lines;
}

// SLOT in an expected line stands for the slot's path, SLOT_GONE for the
// path of its file "gone".
std::string in_slot(std::string line, const TEST_SLOT& slot) {
    // SLOT_GONE has to go first: it begins with SLOT, and the loop below would turn it into the
    // slot's path followed by _GONE. The 9 is the length of that word, and just its first
    // occurrence in the line is replaced.
    size_t gone = line.find("SLOT_GONE");
    if (gone != std::string::npos) line.replace(gone, 9, (fs::path(slot.path()) / "gone").string());
    // The search starts from the front of the line in each round, so the loop ends only if the
    // slot's path does not itself hold SLOT in capitals. A line without the word comes back as it
    // was.
    for (size_t at; (at = line.find("SLOT")) != std::string::npos;) line.replace(at, 4, slot.path());
    return line;
}

// Adds two execute bits to those the file already has, so its read and write bits stay. The file
// must exist, as this form of fs::permissions throws on failure.
void make_executable(const TEST_SLOT& slot, const std::string& name) {
    fs::permissions(slot.file(name), fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
}

}  // namespace

// Each job file gets a fresh slot, and the check must report the listed lines and nothing else, in
// that order. Several cases hold more than one mistake, which shows that the check goes on after
// the first: past a command line of 8192 characters, one over the limit, it still reports the
// unknown element two lines further down.
TEST(JobCheck, EachProblemOfTheFileWithItsLine) {
    const std::string app = std::string("prog") + NOXTA_EXE_SUFFIX;
    const std::string task_head = "<job_desc>\n<task>\n<application>" + app + "</application>\n";
    struct {
        const char* what;
        std::string job;
        // What the check leaves in its result, apart from the list of problems. It is 0 in many
        // cases that hold errors, even for a missing program, where the message says that the job
        // ends with status 1. Patterns that do not compile give 1, and the cases whose message
        // names status -112 expect ERR_XML_SYNTAX.
        int result;
        std::vector<std::string> problems;
    } cases[] = {
        {"stray tags and texts", "<job_desc>\n  <foo>bar</foo>\n  text\n  </task>\n</job_desc>\n", 0,
         {"2: error: <foo> is not an element of <job_desc>; the wrapper passes over it and what it holds",
          "3: error: text `text` directly inside <job_desc>; the wrapper passes over it",
          "4: error: end tag </task> without its start tag in <job_desc>; the wrapper passes over it"}},
        {"misspelt elements, and an empty task",
         "<job_desc>\n<taks>\n</taks>\n<task/>\n<zip_ouput/>\n</job_desc>\n", 0,
         {"2: error: <taks> is not an element of <job_desc>; the wrapper passes over it and what it holds; did you "
          "mean `<task>`?",
          "4: error: an empty <task/> holds no task; the wrapper passes over it",
          "5: error: <zip_ouput/> is not an element of <job_desc>; the wrapper passes over it; did you mean "
          "`<zip_output>`?"}},
        {"a misspelt element inside a task", task_head + "<comand_line>-x</comand_line>\n</task>\n</job_desc>\n", 0,
         {"4: error: <comand_line> is not an element of <task>; the wrapper ignores it and what it holds; did you "
          "mean `<command_line>`?"}},
        {"text inside a task", task_head + "-x\n</task>\n</job_desc>\n", 0,
         {"4: error: text `-x` directly inside <task>; the wrapper passes over it"}},
        {"numbers and flags that do not parse",
         task_head + "<weight>heavy</weight>\n<time_limit>1h</time_limit>\n<daemon>yes</daemon>\n<weight/>\n"
                     "<multi_process></multi_process>\n</task>\n</job_desc>\n",
         0,
         {"4: error: <weight> holds `heavy`, which is not a number; the task keeps the weight it had (1 unless set "
          "before)",
          "5: error: <time_limit> holds `1h`, which is not a number; the task keeps the time limit it had (none "
          "unless set before)",
          "6: error: <daemon> holds `yes`, which is not a whole number (write <daemon/> to set the flag); the flag "
          "stays as it was (off unless set before)",
          "7: error: <weight/> holds no number; the task keeps the weight it had (1 unless set before)",
          "8: error: <multi_process></multi_process> is empty, which is no flag (write <multi_process/> to set it); "
          "the flag stays as it was (off unless set before)"}},
        {"an element closed by another's end tag",
         "<job_desc>\n<task>\n<application>" + app + "\n</applicaton>\n</task>\n</job_desc>\n", 0,
         {"4: error: <application> ends with </applicaton> instead of </application>; the wrapper loses its value: "
          "the task has no application, and the wrapper ends the job with status 1"}},
        {"patterns that do not compile, one a shell wildcard",
         "<job_desc>\n<zip_output>\n<zipfilename>out.zip</zipfilename>\n<filename>(unclosed</filename>\n"
         "<filename>*.out</filename>\n</zip_output>\n</job_desc>\n",
         1,
         {"4: error: the output pattern `(unclosed` does not compile (unterminated ()): the wrapper ends the job "
          "with status 1",
          "5: error: the output pattern `*.out` does not compile (?+* follows nothing): the wrapper ends the job "
          "with status 1; patterns are regular expressions: did you mean `\\.out$`?"}},
        {"a pattern over 255 characters",
         "<job_desc>\n<zip_output>\n<filename>" + std::string(300, 'a') + "</filename>\n</zip_output>\n</job_desc>\n",
         0,
         {"3: error: the output pattern `" + std::string(60, 'a') +
          "...` is longer than 255 characters; the wrapper passes over it"}},
        {"a command line over the limit",
         task_head + "<command_line>" + std::string(8192, 'x') + "</command_line>\n</task>\n<bad/>\n</job_desc>\n",
         ERR_XML_SYNTAX,
         {"4: error: <command_line> of task " + app +
              " is longer than 8191 characters after macro expansion: the wrapper ends the job with status -112",
          "6: error: <bad/> is not an element of <job_desc>; the wrapper passes over it"}},
        {"programs that are not there",
         "<job_desc>\n<task>\n<application>missing</application>\n</task>\n<task>\n<command_line>x</command_line>\n"
         "</task>\n<task><application>$PROJECT_DIR/anywhere</application></task>\n<task><application>" +
             std::string(256, 'n') + "</application></task>\n<task><application>linked</application></task>\n"
                                     "</job_desc>\n",
         0,
         {"3: error: application missing is not in the slot (SLOT) and is no $PROJECT_DIR path: the wrapper ends "
          "the job with status 1",
          "5: error: a task without <application>: the wrapper ends the job with status 1",
          "9: error: the application's name is longer than 255 characters: the wrapper counts it as missing and "
          "ends the job with status 1",
          "10: error: application linked is a soft link to SLOT_GONE, which does not exist: the wrapper ends the "
          "job with status 1"}},
        {"a program named without its extension",
         "<job_desc>\n<task>\n<application>tool</application>\n</task>\n</job_desc>\n", 0,
         {"3: error: application tool is not in the slot (SLOT) and is no $PROJECT_DIR path: the wrapper ends the "
          "job with status 1 (the slot has tool.exe: name it so)"}},
        {"a file that ends too soon", task_head + "</task>\n<task>\n", ERR_XML_SYNTAX,
         {"6: error: the file ends inside <task> (opened on line 5) before its </task>: the wrapper ends the job "
          "with status -112"}},
        {"no job_desc at all, after a byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a job -->\n<jobdesc/>\n", ERR_XML_SYNTAX,
         {"3: error: the file does not begin with <job_desc>, so it is no job file: the wrapper ends the job with "
          "status -112"}},
    };
    for (const auto& c : cases) {
        TEST_SLOT slot;
        slot.add_program("test_child");
        fs::rename(slot.file(std::string("test_child") + NOXTA_EXE_SUFFIX), slot.file(app));
        // A soft link is a small file that names its target. Nothing creates gone, so the link
        // leads nowhere, and the message has to give the target's full path, which is the
        // SLOT_GONE of the expected line.
        slot.write("linked", "<soft_link>gone</soft_link>\n");
        slot.write("tool.txt", "a note\n");
        // The expected hint names tool.exe although tool.txt has the same stem, so the check has
        // to choose by more than the stem.
        fs::copy_file(slot.file(app), slot.file("tool.exe"));
        slot.write("job.xml", c.job);
        JOB_CHECK check;
        check_job_file(slot.file("job.xml"), check);
        EXPECT_TRUE(check.opened) << c.what;
        EXPECT_EQ(check.result, c.result) << c.what;
        std::vector<std::string> expected;
        // The slot's path is known only once the slot exists, so the placeholders are filled in
        // here and not in the table.
        for (const std::string& line : c.problems) expected.push_back(in_slot(line, slot));
        EXPECT_EQ(problem_lines(check), expected) << c.what;
        EXPECT_EQ(check.warnings(), 0u) << c.what;
        EXPECT_FALSE(check.passes(false)) << c.what;
    }
}

// The counterpart of the test above: each file reads with result 0 and without errors, so whatever
// the check has to say must come as a warning. Such a file passes with passes(false), and with
// passes(true) only if its list is empty.
TEST(JobCheck, WhatTheSlotMakesLikelyToFailIsAWarningOnItsLine) {
    const std::string program = std::string("test_child") + NOXTA_EXE_SUFFIX;
    // A script the system runs through another program, on each platform.
    const bool hash_bang = system_reads_script_line();
    const std::string script = hash_bang ? "run.sh" : "run.bat";
    const std::string script_kind = hash_bang ? "a script (#!/bin/sh)" : "a command script";
    const std::string task_head = "<job_desc>\n<task>\n<application>" + program + "</application>\n";
    struct {
        const char* what;
        std::string job;
        // An empty list means that the check must stay silent. The last case uses it to mark the
        // limits of the warnings: a quote at the start of a word is fine, Path counts as PATH, a
        // directory that exists will do for exec_dir, and patterns that select nothing present
        // draw no remark.
        std::vector<std::string> warnings;
        bool posix_only;
    } cases[] = {
        {"an input archive that is not in the slot",
         "<job_desc>\n<unzip_input>\n<zipfilename>in.zip</zipfilename>\n<zipfilename>inputs.zip</zipfilename>\n"
         "</unzip_input>\n</job_desc>\n",
         {"4: warning: input archive inputs.zip is not in the slot: the wrapper skips it, so on a first start the "
          "job runs without it"},
         false},
        {"a program that is a directory or not runnable",
         "<job_desc>\n<task><application>subdir</application></task>\n<task>\n<application>data.bin</application>\n"
         "</task>\n</job_desc>\n",
         {"2: warning: application subdir is a directory, not a program: the task cannot start",
          std::string("4: warning: application data.bin ") + not_runnable_text() + ": the task cannot start"},
         false},
        {"a script with CRLF line ends, and one whose interpreter is not there",
         "<job_desc>\n<task><application>crlf.sh</application><multi_process/></task>\n"
         "<task><application>nointerp.sh</application><multi_process/></task>\n</job_desc>\n",
         {"2: warning: application crlf.sh has CRLF line ends: its first line (#!/bin/sh) ends in a carriage return, "
          "which the system takes as part of the line, so the program it names is not found; save the file with LF "
          "line ends",
          "3: warning: application nointerp.sh names /no/such/interpreter on its first line "
          "(#!/no/such/interpreter -x), which is not there or cannot be run: the task cannot start"},
         true},
        {"a script without multi_process",
         "<job_desc>\n<task>\n<application>" + script + "</application>\n</task>\n</job_desc>\n",
         {"3: warning: application " + script + " is " + script_kind +
          " and the task has no <multi_process/>: the programs it starts are not suspended with it"},
         false},
        {"an exec_dir that is not there", task_head + "<exec_dir>work</exec_dir>\n</task>\n</job_desc>\n",
         {"4: warning: exec_dir work is not in the slot: unless an earlier task makes it, the task cannot start"},
         false},
        {"a quote inside a word",
         task_head + "<command_line>-v --opt=\"a b\" 'c d'</command_line>\n</task>\n</job_desc>\n",
         {"4: warning: a quote inside a word of command_line: on Linux the task gets the words `-v`, `--opt=\"a`, "
          "`b\"`, `c d`, as a quote groups words only at the start of a word; write \"--opt=a b\" for one word "
          "(Windows hands the line to the program whole)"},
         false},
        {"output patterns: a wildcard, and one that selects only what is there",
         "<job_desc>\n<zip_output>\n<filename>res_*.txt</filename>\n<filename>^notes\\.txt$</filename>\n"
         "<filename>\\.out$</filename>\n</zip_output>\n</job_desc>\n",
         {"3: warning: the output pattern `res_*.txt` looks like a shell wildcard, but patterns are regular "
          "expressions; did you mean `^res_.*\\.txt$`?",
          "4: warning: the output pattern `^notes\\.txt$` selects notes.txt, present before the first start: the "
          "wrapper never packs such files"},
         false},
        {"a setenv list without PATH", task_head + "<setenv>HOME=/tmp</setenv>\n<setenv>A=1</setenv>\n</task>\n</job_desc>\n",
         {"4: warning: the task's <setenv> entries replace its whole environment, and none sets PATH: the task finds "
          "no program by its name alone; add <setenv>PATH=...</setenv>"},
         false},
        {"none of these where all is well",
         "<job_desc>\n<unzip_input><zipfilename>in.zip</zipfilename></unzip_input>\n<task>\n<application>" + script +
             "</application>\n<multi_process/>\n<exec_dir>subdir</exec_dir>\n<setenv>Path=/bin</setenv>\n"
             "<command_line>\"a b\" 'c' d=e</command_line>\n</task>\n<zip_output><filename>^result\\.txt$</filename>"
             "<filename>\\.out$</filename></zip_output>\n</job_desc>\n",
         {}, false},
    };
    for (const auto& c : cases) {
        // The cases left out are about a script's first line, which matters only where the system
        // itself reads it to find the interpreter.
        if (c.posix_only && !hash_bang) continue;
        TEST_SLOT slot;
        slot.add_program("test_child");
        slot.write("in.zip", "PK");
        // No record of a first start is written in this test, so the files present now count as
        // those from before it. The pattern for notes.txt therefore draws a warning, while the one
        // for result.txt selects nothing that is there.
        slot.write("notes.txt", "initial\n");
        slot.write("data.bin", "not a program\n");
        fs::create_directory(slot.file("subdir"));
        slot.write("crlf.sh", "#!/bin/sh\r\necho hi\r\n");
        slot.write("nointerp.sh", "#!/no/such/interpreter -x\n");
        slot.write(script, hash_bang ? "#!/bin/sh\nsleep 1 &\n" : "@echo off\r\n");
        // The scripts need execute bits, so that the warnings are about their contents and not
        // about a file that cannot be run; data.bin is left without them. run.sh exists only where
        // the system reads script lines, hence the test for existence, since make_executable
        // throws on a missing file.
        for (const char* name : {"crlf.sh", "nointerp.sh", "run.sh"}) {
            if (slot.exists(name)) make_executable(slot, name);
        }
        slot.write("job.xml", c.job);
        JOB_CHECK check;
        check_job_file(slot.file("job.xml"), check);
        EXPECT_EQ(check.result, 0) << c.what;
        EXPECT_EQ(problem_lines(check), c.warnings) << c.what;
        EXPECT_EQ(check.errors(), 0u) << c.what;
        EXPECT_TRUE(check.passes(false)) << c.what;
        EXPECT_EQ(check.passes(true), c.warnings.empty()) << c.what;
    }
}

TEST(JobCheck, TheFilesPresentBeforeTheFirstStartAreThoseItRecorded) {
    // Once a start has recorded its files, those count, not what the slot
    // holds now, and an input archive gone is one unpacked.
    TEST_SLOT slot;
    // The names stand one to a line. old.dat is recorded though this test puts no such file into
    // the slot, and new.dat is there but not recorded, so a check that went by the slot's present
    // contents would warn about the wrong one of the two.
    slot.write("initial_file_list", "job.xml\nold.dat\n");
    slot.write("new.dat", "made by the job");
    slot.write("job.xml",
               "<job_desc>\n<unzip_input><zipfilename>in.zip</zipfilename></unzip_input>\n<zip_output>\n"
               "<zipfilename>out.zip</zipfilename>\n<filename>old.dat</filename>\n<filename>new.dat</filename>\n"
               "</zip_output>\n</job_desc>\n");
    JOB_CHECK check;
    check_job_file(slot.path(), check);
    EXPECT_EQ(problem_lines(check),
              (std::vector<std::string>{"5: warning: the output pattern `old.dat` selects old.dat, present before the "
                                        "first start: the wrapper never packs such files"}));
}

TEST(JobCheck, ACleanFileAndWhatItHolds) {
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("in.zip", "PK");
    slot.write("init_data.xml", "<app_init_data>\n<project_dir>/p</project_dir>\n</app_init_data>\n");
    // Both elements run the same program, and the daemon flag alone makes the second count as a
    // daemon instead of a task. The two patterns select none of the files written here, so neither
    // draws the warning about files present before the first start.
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

// Goes through three reports with one JOB_CHECK: no file, a file that breaks off, and a file that
// reads well but names a missing program. The object is passed in again without being renewed, so
// the expected texts hold only if each run clears what the one before left in it, such as the
// opened flag and the problems.
TEST(JobCheck, AMissingFileAndTheReportOfProblems) {
    TEST_SLOT slot;
    JOB_CHECK check;
    check_job_file(slot.file("job.xml"), check);
    EXPECT_FALSE(check.opened);
    EXPECT_EQ(render_job_check(check),
              slot.file("job.xml") + ": there is no such file; the wrapper would end the job with status -108\n");

    const std::string f = slot.file("job.xml");
    slot.write("job.xml", "<job_desc>\n<foo/>\n");
    check_job_file(f, check);
    EXPECT_EQ(render_job_check(check),
              f + ":2: error: <foo/> is not an element of <job_desc>; the wrapper passes over it\n" + f +
                  ":3: error: the file ends inside <job_desc> (opened on line 1) before its </job_desc>: the wrapper "
                  "ends the job with status -112\n" +
                  f + ": 2 errors; the wrapper would end the job with status -112 (not a well-formed job file); "
                      "read: 0 tasks, 0 daemons, 0 input archives, no output archive\n");

    slot.write("job.xml", "<job_desc>\n<task><application>prog</application><exec_dir>w</exec_dir></task>\n"
                          "</job_desc>\n");
    check_job_file(f, check);
    EXPECT_EQ(render_job_check(check),
              f + ":2: error: application prog is not in the slot (" + slot.path() +
                  ") and is no $PROJECT_DIR path: the wrapper ends the job with status 1\n" + f +
                  ":2: warning: exec_dir w is not in the slot: unless an earlier task makes it, the task cannot "
                  "start\n" +
                  f + ": 1 error, 1 warning; the wrapper would end the job with status 1 (a task's program is "
                      "missing); read: 1 task, 0 daemons, 0 input archives, no output archive\n");
}

// Runs the command itself and goes by its exit code: 0 for a clean file or one with mere warnings,
// 1 for errors or, with --strict, for warnings too. Each step overwrites job.xml in the same slot,
// whose program stays in place.
TEST(JobCheck, SlotctlCheckTellsByItsStatus) {
    TEST_SLOT slot;
    std::string child = slot.write_one_task_job("test_child", "exit 0");
    SLOTCTL_RESULT clean = run_slotctl({"check", slot.file("job.xml")}, slot.path());
    EXPECT_EQ(clean.exit_code, 0) << clean.output;
    EXPECT_NE(clean.output.find(": no problems: 1 task"), std::string::npos) << clean.output;

    // Warnings pass, unless --strict.
    slot.write("job.xml", job_file(task_element(child, "exit 0", "<exec_dir>nowhere</exec_dir>\n")));
    SLOTCTL_RESULT warned = run_slotctl({"check", slot.path()}, slot.path());
    EXPECT_EQ(warned.exit_code, 0) << warned.output;
    EXPECT_NE(warned.output.find("job.xml:5: warning: exec_dir nowhere is not in the slot"), std::string::npos)
        << warned.output;
    SLOTCTL_RESULT strict = run_slotctl({"check", "--strict", slot.path()}, slot.path());
    EXPECT_EQ(strict.exit_code, 1) << strict.output;

    slot.write("job.xml", job_file(task_element("nothere", "exit 0")));
    SLOTCTL_RESULT broken = run_slotctl({"check", slot.file("job.xml")}, slot.path());
    EXPECT_EQ(broken.exit_code, 1) << broken.output;
    // Errors and strict warnings share exit code 1, so the text has to show that the missing
    // program is what was found. The search begins at the file's name because the path in front of
    // it belongs to the slot.
    EXPECT_NE(broken.output.find("job.xml:3: error: application nothere is not in the slot"), std::string::npos)
        << broken.output;
}
