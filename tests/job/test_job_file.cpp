// Reading job.xml: fields, defaults, macros, stray items and failures.
#include <gtest/gtest.h>

#include <cstring>

#include "common/error_codes.h"
#include "tests/test_support.h"
#include "job/job_file.h"

using namespace test_support;

namespace {

// The outcome of one read as the wrapper does it. job is kept after a failure too, so a test can
// check what had been read when the reading stopped.
struct PARSED {
    int retval;
    JOB_DESC job;
    std::string messages;
};

// Reads text without a list of problems, so whatever the reader has to say goes to standard error
// and ends up in messages. Tests that want the problems as records call read_job_stream or
// read_job_text themselves.
PARSED parse(const std::string& text, JOB_MACROS macros = JOB_MACROS()) {
    PARSED p;
    FILE* f = file_with(text);
    // gtest allows one capture of standard error at a time, so the capture must be ended by
    // GetCapturedStderr before another parse or capture begins. Nothing between the two may return
    // early.
    testing::internal::CaptureStderr();
    p.retval = read_job_stream(f, p.job, macros);
    p.messages = testing::internal::GetCapturedStderr();
    fclose(f);
    return p;
}

// Messages without their time-stamp prefixes, one per line.
std::vector<std::string> message_lines(const std::string& messages) {
    // Empty input gives an empty list, which is how a test states that nothing at all was printed.
    std::vector<std::string> lines;
    std::stringstream ss(messages);
    std::string line;
    while (std::getline(ss, line)) {
        // The first "): " is taken as the end of the prefix, so a later one stays in the message:
        // "TASK::parse(): unexpected text bar" survives whole behind its prefix. A line without
        // that mark, such as "REGEXP ERROR: unterminated ()", is kept as it is.
        size_t colon = line.find("): ");
        lines.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
    }
    return lines;
}

}  // namespace

TEST(JobFile, ReadsEveryTaskFieldAndSeparatesDaemons) {
    PARSED p = parse(
        "<?xml version=\"1.0\"?>\n"
        "<job_desc>\n"
        " <task>\n"
        "  <application>worker</application>\n"
        "  <exec_dir>run</exec_dir>\n"
        "  <setenv>A=1</setenv>\n"
        "  <setenv>B=2</setenv>\n"
        "  <stdin_filename>in.txt</stdin_filename>\n"
        "  <stdout_filename>out.txt</stdout_filename>\n"
        "  <stderr_filename>err.txt</stderr_filename>\n"
        "  <command_line>first</command_line>\n"
        "  <command_line>-x &amp;&lt; y</command_line>\n"
        "  <checkpoint_filename>ckpt</checkpoint_filename>\n"
        "  <fraction_done_filename>frac</fraction_done_filename>\n"
        "  <weight>2.5</weight>\n"
        "  <multi_process>1</multi_process>\n"
        "  <append_cmdline_args/>\n"
        "  <time_limit>100</time_limit>\n"
        " </task>\n"
        " <task><application>helper</application><daemon/></task>\n"
        " <task><application>second</application><daemon>0</daemon></task>\n"
        "</job_desc>\n");
    ASSERT_EQ(p.retval, 0);
    EXPECT_EQ(p.messages, "");
    // Three task elements give two tasks and one daemon. <daemon>0</daemon> counts as no daemon,
    // so "second" moves up to index 1 of the tasks.
    ASSERT_EQ(p.job.tasks.size(), 2u);
    ASSERT_EQ(p.job.daemons.size(), 1u);
    const TASK_DESC& t = p.job.tasks[0];
    EXPECT_EQ(t.application, "worker");
    EXPECT_EQ(t.exec_dir, "run");
    // Each setenv adds an entry, in the order of the file, whereas a repeated command_line
    // replaces the one before it.
    EXPECT_EQ(t.setenv_list, (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_EQ(t.stdin_filename, "in.txt");
    EXPECT_EQ(t.stdout_filename, "out.txt");
    EXPECT_EQ(t.stderr_filename, "err.txt");
    // "first" is gone, and the entities of the second command_line are decoded: "&amp;&lt;"
    // becomes "&<".
    EXPECT_EQ(t.command_line, "-x &< y");
    EXPECT_EQ(t.checkpoint_filename, "ckpt");
    EXPECT_EQ(t.fraction_done_filename, "frac");
    EXPECT_DOUBLE_EQ(t.weight, 2.5);
    EXPECT_TRUE(t.multi_process);
    // An empty element such as <append_cmdline_args/> means true, as <daemon/> does for the
    // helper.
    EXPECT_TRUE(t.append_cmdline_args);
    EXPECT_FALSE(t.daemon);
    EXPECT_DOUBLE_EQ(t.time_limit, 100);
    EXPECT_EQ(p.job.daemons[0].application, "helper");
    EXPECT_TRUE(p.job.daemons[0].daemon);
    EXPECT_EQ(p.job.tasks[1].application, "second");
    EXPECT_DOUBLE_EQ(p.job.tasks[1].weight, 1.0);
}

TEST(JobFile, ValuesThatDoNotParseKeepTheirDefaults) {
    // A value is taken whole or not at all: "2.5x" leaves time_limit at 0 and is not read as 2.5.
    // None of these values fails the job.
    PARSED p = parse(
        "<job_desc><task>"
        "<weight>heavy</weight><time_limit>2.5x</time_limit><daemon></daemon>"
        "</task></job_desc>");
    ASSERT_EQ(p.retval, 0);
    // The empty <daemon></daemon> leaves the flag false; were it read as true, the task would be
    // among the daemons and this list would be empty.
    ASSERT_EQ(p.job.tasks.size(), 1u);
    EXPECT_DOUBLE_EQ(p.job.tasks[0].weight, 1.0);
    EXPECT_DOUBLE_EQ(p.job.tasks[0].time_limit, 0);
}

TEST(JobFile, MacrosExpandInExecDirSetenvAndCommandLine) {
    JOB_MACROS macros;
    macros.project_dir = "../../projects/p";
    macros.nthreads = 4;
    PARSED p = parse(
        "<job_desc><task>"
        "<application>$PROJECT_DIR/app</application>"
        "<exec_dir>$PROJECT_DIR/run</exec_dir>"
        "<setenv>THREADS=$NTHREADS</setenv>"
        "<command_line>--threads $NTHREADS --again $NTHREADS</command_line>"
        "</task></job_desc>",
        macros);
    ASSERT_EQ(p.retval, 0);
    const TASK_DESC& t = p.job.tasks[0];
    EXPECT_EQ(t.application, "$PROJECT_DIR/app");  // expanded at launch
    EXPECT_EQ(t.exec_dir, "../../projects/p/run");
    EXPECT_EQ(t.setenv_list[0], "THREADS=4");
    // Every occurrence in a value is replaced, not just the first.
    EXPECT_EQ(t.command_line, "--threads 4 --again 4");
}

TEST(JobFile, ProjectDirIsDotWithoutAProjectDirectory) {
    // With the default macros $PROJECT_DIR becomes "." rather than nothing, so that a path such as
    // $PROJECT_DIR/w turns into ./w and not into the absolute /w.
    PARSED p = parse("<job_desc><task><exec_dir>$PROJECT_DIR</exec_dir></task></job_desc>");
    ASSERT_EQ(p.retval, 0);
    EXPECT_EQ(p.job.tasks[0].exec_dir, ".");
}

TEST(JobFile, ExpansionBeyondTheBufferFailsTheJobWithAMessage) {
    JOB_MACROS macros;
    // The command line is short as written, 40 times 13 or 520 characters, and grows to 40 times
    // 301 or 12040 when expanded. Only the check on the expanded length can therefore refuse it.
    macros.project_dir = std::string(300, 'p');
    std::string many;
    for (int i = 0; i < 40; i++) many += "$PROJECT_DIR ";
    PARSED p = parse("<job_desc><task><application>a</application><command_line>" + many +
                     "</command_line></task></job_desc>",
                     macros);
    EXPECT_EQ(p.retval, ERR_XML_SYNTAX);
    EXPECT_NE(p.messages.find("command_line of task a is longer than 8191 characters"), std::string::npos)
        << p.messages;
}

TEST(JobFile, ValueLongerThanItsBufferFailsTheJobWithAMessage) {
    // Here the values hold no macro and are too long as they stand. The application comes first in
    // the task because the message names the task by it.
    for (const char* element : {"command_line", "exec_dir", "setenv"}) {
        std::string tag = element;
        PARSED p = parse("<job_desc><task><application>a</application><" + tag + ">" + std::string(9000, 'x') +
                         "</" + tag + "></task></job_desc>");
        EXPECT_EQ(p.retval, ERR_XML_SYNTAX) << element;
        EXPECT_NE(p.messages.find(tag + " of task a is longer than 8191 characters"), std::string::npos)
            << p.messages;
    }
    // 8191 characters still fit.
    PARSED p = parse("<job_desc><task><command_line>" + std::string(8191, 'x') + "</command_line></task></job_desc>");
    ASSERT_EQ(p.retval, 0);
    // The limit is inclusive: 8191 characters are kept uncut, and one more fails the job, as the
    // tests with 8192 characters show.
    EXPECT_EQ(p.job.tasks[0].command_line.size(), 8191u);
}

TEST(JobFile, ExpandMacrosSplicesInPlace) {
    // The macros stand side by side with no separator, and each value has another length than its
    // name, so the rest of the text must move with each step: "x", "12", "/p", "12" give
    // "x12/p12".
    char text[64] = "x$NTHREADS$PROJECT_DIR$NTHREADS";
    JOB_MACROS macros;
    macros.project_dir = "/p";
    macros.nthreads = 12;
    ASSERT_TRUE(expand_macros(text, sizeof(text), macros));
    EXPECT_STREQ(text, "x12/p12");
    // "$NTHREADS" and its terminating null fill the 10 bytes exactly. The value 1234567890 has 10
    // digits and would need 11 bytes, so the call must return false instead of writing past the
    // end.
    char small[10] = "$NTHREADS";
    macros.nthreads = 1234567890;
    EXPECT_FALSE(expand_macros(small, sizeof(small), macros));
}

TEST(JobFile, StrayItemsAreReportedWhereTheyStand) {
    // What is reported depends on the place. Directly in job_desc an unknown element gives three
    // messages, for its start tag, its text and its end tag; inside a task only the text is
    // reported. <task/> is a stray tag, since only <task> opens a task, and in zip_output even
    // plain text is reported as a tag.
    struct CASE {
        const char* text;
        std::vector<std::string> messages;
    } cases[] = {
        {"<job_desc><foo>bar</foo></job_desc>",
         {"unexpected tag in job.xml: foo", "unexpected text in job.xml: bar", "unexpected tag in job.xml: /foo"}},
        {"<job_desc><task><foo>bar</foo></task></job_desc>", {"TASK::parse(): unexpected text bar"}},
        {"<job_desc>words<task/></job_desc>",
         {"unexpected text in job.xml: words", "unexpected tag in job.xml: task/"}},
        {"<job_desc><unzip_input><zipfilename>in.zip</zipfilename><other/></unzip_input></job_desc>",
         {"unexpected tag in job.xml: other/"}},
        {"<job_desc><zip_output>text</zip_output></job_desc>", {"unexpected tag in job.xml: text"}},
    };
    for (const CASE& c : cases) {
        PARSED p = parse(c.text);
        // Stray items are only reported; the job still runs.
        EXPECT_EQ(p.retval, 0) << c.text;
        // The whole list is compared, so an extra message or another order fails the test as well.
        EXPECT_EQ(message_lines(p.messages), c.messages) << c.text;
    }
}

TEST(JobFile, MalformedFilesAreSyntaxErrors) {
    // An empty file and a wrong root element, then files that end before job_desc, a task,
    // unzip_input or zip_output is closed. Each level has to notice the end of the file by itself.
    const char* cases[] = {
        "",
        "<other/>",
        "<job_desc><task><application>a</application></task>",  // no end tag
        "<job_desc><task><application>a</application>",
        "<job_desc><unzip_input><zipfilename>a</zipfilename>",
        "<job_desc><zip_output><filename>x</filename>",
    };
    for (const char* text : cases) {
        PARSED p = parse(text);
        EXPECT_EQ(p.retval, ERR_XML_SYNTAX) << text;
    }
    // A task cut off by the end of the file is not kept.
    PARSED p = parse("<job_desc><task><application>a</application></task><task><application>b");
    EXPECT_EQ(p.retval, ERR_XML_SYNTAX);
    EXPECT_EQ(p.job.tasks.size(), 1u);
}

TEST(JobFile, ArchivesAccumulateAndTheLastOutputNameWins) {
    PARSED p = parse(
        "<job_desc>"
        "<unzip_input><zipfilename>a.zip</zipfilename><zipfilename>b.zip</zipfilename></unzip_input>"
        "<unzip_input><zipfilename>c.zip</zipfilename></unzip_input>"
        "<zip_output><zipfilename>a.zip</zipfilename><filename>\\.out$</filename></zip_output>"
        "<zip_output><zipfilename>b.zip</zipfilename><filename>^res</filename></zip_output>"
        "</job_desc>");
    ASSERT_EQ(p.retval, 0);
    // Archives to unpack are collected over all unzip_input elements, in the order of the file.
    EXPECT_EQ(p.job.unzip_inputs, (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
    // There is a single output archive, so the second zipfilename overwrites the first. The
    // patterns of both zip_output elements are kept, and the one written beside a.zip now belongs
    // to b.zip.
    EXPECT_EQ(p.job.zip_output.zipfilename, "b.zip");
    EXPECT_EQ(p.job.zip_output.pattern_texts, (std::vector<std::string>{"\\.out$", "^res"}));
}

TEST(JobFile, MissingJobFileCannotBeOpened) {
    TEMP_DIR dir;
    // read_job_file takes no path and looks for job.xml in the current directory, so the test
    // moves into an empty one first.
    CURRENT_DIR cd(dir.path);
    JOB_DESC job;
    testing::internal::CaptureStderr();
    int retval = read_job_file(job, JOB_MACROS());
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(retval, ERR_FOPEN_FAILED);
    EXPECT_EQ(message_lines(messages), (std::vector<std::string>{"can't open job file job.xml"}));
}

TEST(JobFile, ForAToolProblemsAreKeptNotPrintedAndReadingGoesOn) {
    // Each file gives the wrapper's own result; with a list of problems the
    // same result comes back, nothing is printed, and the reading goes past
    // what stops the wrapper.
    const std::string long_line(8192, 'x');
    // tasks and problems hold only for the reading with a list. The long command line is one
    // character over the limit, and of the two tasks in that file one is kept. In the third file
    // the bad pattern and the stray <task/> make two problems, and <task></task> is still read
    // after both. A task cut off by the end of the file is not counted.
    struct {
        std::string text;
        int result;
        size_t tasks;  // read with a list
        size_t problems;
    } cases[] = {
        {"<job_desc><foo/><task><application>a</application></task></job_desc>", 0, 1, 1},
        {"<job_desc><task><command_line>" + long_line + "</command_line></task><task></task></job_desc>",
         ERR_XML_SYNTAX, 1, 1},
        {"<job_desc><zip_output><filename>(</filename><filename>a</filename></zip_output><task/><task></task>"
         "</job_desc>",
         JOB_FILE_BAD_PATTERN, 1, 2},
        {"<job_desc><task>", ERR_XML_SYNTAX, 0, 1},
    };
    for (const auto& c : cases) {
        PARSED printed = parse(c.text);
        // The plain reading comes first, to show that the expected result is the wrapper's own and
        // not one special to tools.
        EXPECT_EQ(printed.retval, c.result) << c.text;
        FILE* f = file_with(c.text);
        JOB_DESC job;
        JOB_FILE_PROBLEMS problems;
        testing::internal::CaptureStderr();
        // The fourth argument alone switches the reader from printing to recording.
        int retval = read_job_stream(f, job, JOB_MACROS(), &problems);
        std::string said = testing::internal::GetCapturedStderr();
        fclose(f);
        EXPECT_EQ(retval, c.result) << c.text;
        EXPECT_EQ(said, "") << c.text;
        EXPECT_EQ(job.tasks.size(), c.tasks) << c.text;
        EXPECT_EQ(problems.list.size(), c.problems) << c.text;
    }
}

namespace {

// A problem as a line of text: line, kind, context, element, text, detail,
// status, and "+" when it follows the one before.
std::string problem_text(const JOB_FILE_PROBLEM& p) {
    // Indexed by the value of kind, so the names must stay in the order of those values, and a new
    // kind needs its name here.
    static const char* const KINDS[] = {"not a job file", "cut",        "item too long",  "stray text",
                                        "stray tag",      "bad value",  "unclosed",       "too long",
                                        "bad pattern"};
    // An empty context or element still leaves its space, which is why the expected lines hold two
    // or three spaces in a row before the first bracket.
    std::string text = std::to_string(p.line) + " " + KINDS[p.kind] + " " + p.context + " " + p.element + " [" +
                       p.text + "] [" + p.detail + "] " + std::to_string(p.status);
    return p.follows ? text + " +" : text;
}

// The list is the caller's, so that after the call it can also look at problems.result, which the
// returned lines do not show.
std::vector<std::string> problems_of(const std::string& text, JOB_FILE_PROBLEMS& problems) {
    JOB_DESC job;
    testing::internal::CaptureStderr();
    read_job_text(text.data(), text.size(), job, JOB_MACROS(), problems);
    // A check that does not end the test: the records are still returned and compared when
    // something was printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << text;
    std::vector<std::string> lines;
    for (const JOB_FILE_PROBLEM& p : problems.list) lines.push_back(problem_text(p));
    return lines;
}

}  // namespace

TEST(JobFile, EachProblemIsARecordWithItsPlace) {
    // The second bracket holds a detail that depends on the kind: the known name nearest to a
    // misspelt tag ("taks/" gives "task", "foo" gives none), "empty" for a missing value, the
    // pattern compiler's message, or the application of the task whose value is too long. A "+"
    // marks a consequence of the problem before it, such as the text and end tag of a stray
    // element. Of a filename of 300 characters 255 are kept and one is lost, which leaves 44 as
    // stray text.
    struct {
        std::string text;
        std::vector<std::string> problems;
    } cases[] = {
        {"<job_desc>\n  <foo>bar</foo>\n  words\n</job_desc>\n",
         {"2 stray tag job_desc  [foo] [] 0", "2 stray text job_desc  [bar] [] 0 +",
          "2 stray tag job_desc  [/foo] [] 0 +", "3 stray text job_desc  [words] [] 0"}},
        {"<job_desc>\n<taks/><zip_ouput>\n</zip_ouput>\n</job_desc>",
         {"2 stray tag job_desc  [taks/] [task] 0", "2 stray tag job_desc  [zip_ouput] [zip_output] 0",
          "3 stray tag job_desc  [/zip_ouput] [] 0 +"}},
        {"<job_desc><task>\n<comand_line>-x</comand_line>\n<weight>heavy</weight>\n<daemon></daemon>\n"
         "<time_limit/>\n</task></job_desc>",
         {"2 stray tag task  [comand_line] [command_line] 0", "2 stray text task  [-x] [] 0 +",
          "3 bad value task weight [heavy] [] 0", "4 bad value task daemon [/daemon] [empty] 0",
          "5 bad value task time_limit [] [empty] 0"}},
        {"<job_desc><task>\n<application>ok.sh\n</applicaton>\n</task>\n<unzip_input><zipfilename>a</zipfile>"
         "</unzip_input></job_desc>",
         {"3 unclosed task application [/applicaton] [] 0", "5 unclosed unzip_input zipfilename [/zipfile] [] 0"}},
        // A text where the end tag belongs, as after a CDATA section: the
        // element's end tag is left over.
        {"<job_desc><task>\n<exec_dir><![CDATA[w]]>x\ny</exec_dir>\n</task></job_desc>",
         {"2 unclosed task exec_dir [x\ny] [text] 0"}},
        {"<job_desc>\n<zip_output>\n<filename>(a</filename>\n<filename>" + std::string(300, 'a') +
             "</filename>\n</zip_output>\n</job_desc>",
         {"3 bad pattern zip_output filename [(a] [unterminated ()] 1",
          "4 too long zip_output filename [" + std::string(255, 'a') + "] [] 0",
          "4 stray text zip_output  [" + std::string(300 - 256, 'a') + "] [] 0 +",
          "4 stray tag zip_output  [/filename] [] 0 +"}},
        {"<job_desc><task><application>a</application>\n<setenv>" + std::string(8192, 'x') +
             "</setenv></task>\n</job_desc>",
         {"2 too long task setenv [] [a] -112"}},
        {"<job_desc>\n<task>\n<application>a</application>\n", {"4 cut task  [] [] -112"}},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a job -->\n<jobdesc/>\n", {"3 not a job file   [] [] -112"}},
        {"<job_desc><task>" + std::string(5000, 'x'), {"1 item too long task  [] [] -112"}},
    };
    for (const auto& c : cases) {
        JOB_FILE_PROBLEMS problems;
        EXPECT_EQ(problems_of(c.text, problems), c.problems) << c.text.substr(0, 200);
        // The result of a reading is the status of the first problem that has one. Stray tags and
        // bad values carry 0 and are passed over; a file with only such problems gives 0. The -112
        // in the records is ERR_XML_SYNTAX.
        int first_status = 0;
        for (const JOB_FILE_PROBLEM& p : problems.list) {
            if (!first_status) first_status = p.status;
        }
        EXPECT_EQ(problems.result, first_status) << c.text.substr(0, 200);
    }
}

TEST(JobFile, TheParsOfTasksAndArchivesHaveTheirLines) {
    const std::string text =
        "\xEF\xBB\xBF<job_desc>\n<task>\n<application>prog</application>\n<exec_dir>$PROJECT_DIR/w</exec_dir>\n"
        "<setenv>A=1</setenv>\n<setenv>B=2</setenv>\n<command_line>-v</command_line>\n</task>\n"
        "<task><daemon/>\n<application>d\n</applicaton></task>\n"
        "<unzip_input>\n<zipfilename>in.zip</zipfilename>\n</unzip_input>\n"
        "<zip_output><filename>\\.out$</filename>\n<filename>^res</filename></zip_output>\n</job_desc>\n";
    JOB_FILE_PROBLEMS problems;
    JOB_DESC job;
    ASSERT_EQ(read_job_text(text.data(), text.size(), job, JOB_MACROS(), problems), 0);
    // Tasks and daemons share this list in the order of the file, while the job keeps them apart:
    // the second place here belongs to job.daemons[0].
    ASSERT_EQ(problems.tasks.size(), 2u);
    const TASK_PLACE& t = problems.tasks[0];
    EXPECT_FALSE(t.daemon);
    EXPECT_EQ(t.index, 0u);
    EXPECT_EQ(t.line, 2);
    EXPECT_EQ(t.application_line, 3);
    EXPECT_EQ(t.exec_dir_line, 4);
    // Expansion removes the macro from exec_dir itself, so this flag is what still tells that the
    // path was written with $PROJECT_DIR.
    EXPECT_TRUE(t.exec_dir_has_project_dir);
    // With several setenv elements the line of the first is kept, 5 and not 6.
    EXPECT_EQ(t.setenv_line, 5);
    EXPECT_EQ(t.command_line_line, 7);
    EXPECT_FALSE(t.application_lost);
    const TASK_PLACE& d = problems.tasks[1];
    EXPECT_TRUE(d.daemon);
    EXPECT_EQ(d.line, 9);
    EXPECT_EQ(d.application_line, 11);  // where its wrong end tag stands
    // Tells an application that was given but lost to its wrong end tag from one that was never
    // written; the value is empty in both cases.
    EXPECT_TRUE(d.application_lost);
    EXPECT_EQ(job.daemons[0].application, "");
    // The line of the zipfilename, not that of the unzip_input around it, which is 12.
    EXPECT_EQ(problems.unzip_input_lines, (std::vector<int>{13}));
    // One line for each pattern, so an entry can be matched with the pattern text at the same
    // index.
    EXPECT_EQ(problems.pattern_lines, (std::vector<int>{15, 16}));
}

TEST(JobFile, TheWrapperSaysWhatItStopsAtAndNothingAfter) {
    // The <before/> and <after/> tags show where the reading stops: a stray tag ahead of the
    // failure is reported, one behind it is not. A wrong end tag costs the value but does not stop
    // the job. Of the 257 characters 255 fit and one is lost, so a single "a" is left over and
    // reported.
    struct {
        std::string text;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        // The compiler's line comes first, as the engine prints it when it fails.
        {"<job_desc><zip_output><filename>(a</filename></zip_output><after/></job_desc>", JOB_FILE_BAD_PATTERN,
         {"REGEXP ERROR: unterminated ()", "re_comp_w() failed: -4",
          "job.xml: the filename pattern (a of zip_output does not compile: parenteses () not balanced"}},
        {"<job_desc><before/><task><application>a</application><exec_dir>" + std::string(9000, 'x') +
             "</exec_dir></task><after/></job_desc>",
         ERR_XML_SYNTAX,
         {"unexpected tag in job.xml: before/",
          "job.xml: exec_dir of task a is longer than 8191 characters (after macro expansion)"}},
        {"<job_desc>\n<task><application>ok.sh</applicaton></task>\n<unzip_input><zipfilename>a</zipfile>"
         "</unzip_input></job_desc>",
         0,
         {"job.xml line 2: <application> ends with </applicaton> instead of </application>; its value is lost",
          "unexpected tag in job.xml: zipfilename",
          "job.xml line 3: <zipfilename> ends with </zipfile> instead of </zipfilename>; its value is lost"}},
        // The byte that did not fit is lost with the item.
        {"<job_desc><zip_output><filename>" + std::string(257, 'a') + "</filename></zip_output></job_desc>", 0,
         {"unexpected tag in job.xml: filename", "unexpected tag in job.xml: a", "unexpected tag in job.xml: /filename"}},
        {"\xEF\xBB\xBF<job_desc><task><application>a</application></task></job_desc>", 0, {}},
    };
    for (const auto& c : cases) {
        PARSED p = parse(c.text);
        EXPECT_EQ(p.retval, c.result) << c.text.substr(0, 100);
        // An empty expected list asserts silence: a byte order mark before job_desc is accepted
        // without a message.
        EXPECT_EQ(message_lines(p.messages), c.messages) << c.text.substr(0, 100);
    }
}
