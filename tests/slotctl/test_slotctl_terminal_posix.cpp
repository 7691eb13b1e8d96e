// slotctl run in a real terminal: inside tmux, keys sent with send-keys,
// the screen read with capture-pane. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "common/process.h"
#include "tests/slotctl/client_test_support.h"

namespace {

// A tmux server of the test's own, with one window running a command.
struct TMUX {
    std::string socket;

    // A random socket name gives each TMUX its own server, so a tmux the user already runs, or a
    // test running beside this one, is not touched.
    TMUX() { socket = "noxta_test_" + std::to_string(std::random_device{}()); }
    // Ends the server and its window even when an ASSERT leaves the test early; otherwise the
    // sleep in start would keep them alive for up to 600 seconds.
    ~TMUX() { run("kill-server"); }

    // True only if the shell command ends with status 0. The output is thrown away, so this result
    // is the one sign of a failure.
    bool run(const std::string& args) const {
        return std::system(("tmux -L " + socket + " " + args + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Starts command in a window of width columns; it stays on the screen
    // after the command ends.
    bool start(const std::string& command, int width) const {
        // Two shells read this text. The outer one takes the part in double quotes as one word, so
        // command may hold single quotes but no double ones. It turns \$? into $?, which the
        // window's shell expands after slotctl has ended. The sleep keeps the window, and with it
        // the screen, there to be read. -f /dev/null keeps the user's own tmux settings out.
        return run("-f /dev/null new-session -d -x " + std::to_string(width) + " -y 30 \"" + command +
                   "; echo shell: slotctl exited with \\$?; sleep 600\"");
    }
    // The keys pass through a shell first, so a character special to it needs quotes of its own,
    // as in "'?'".
    void keys(const std::string& keys) const { run("send-keys -t 0 " + keys); }
    // The screen as text; with escapes, the colour codes too.
    std::string screen(bool escapes = false) const {
        std::string text;
        FILE* p = popen(("tmux -L " + socket + " capture-pane -p " + (escapes ? "-e " : "") + "-t 0").c_str(), "r");
        if (!p) return text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) text.append(buf, n);
        pclose(p);
        return text;
    }
    // Takes a new capture every 0.1 s until seen accepts one; false once timeout seconds have
    // passed.
    bool wait_for(const std::function<bool(const std::string&)>& seen, double timeout = 30) const {
        return test_support::wait_for([&] { return seen(screen()); }, timeout, 0.1);
    }
    bool wait_for_text(const std::string& text, double timeout = 30) const {
        return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
    }
};

bool have_tmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// The live line: the last screen line that begins with the bar.
std::string live_line(const std::string& screen) {
    // Later matches overwrite earlier ones. With no bar on the screen the result is empty, for
    // which filled gives 0.
    std::string found;
    for (const std::string& line : lines_of(screen)) {
        if (!line.empty() && line[0] == '[') found = line;
    }
    return found;
}

}  // namespace

// The number of '#' in the bar of a live line.
size_t filled(const std::string& line) {
    // Starts after the '[' and stops at the ']', so a '#' further on does not count: "[###  ] #1"
    // gives 3. An empty line gives 0.
    size_t n = 0;
    for (size_t i = 1; i < line.size() && line[i] != ']'; i++) n += line[i] == '#';
    return n;
}

TEST(SlotctlTerminal, TheBarMovesAndKeysSuspendResumeAndKillTheWrapper) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    TEST_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The fraction grows in steps 2 seconds apart, which lets the test see the bar at two lengths.
    // The last sleep keeps the task alive while the keys are tried.
    slot.write("job.xml", job_file(task_element(child,
                                                "fraction frac 0.2 sleep 2 fraction frac 0.5 sleep 2 fraction frac 0.8 "
                                                "sleep 120",
                                                "<fraction_done_filename>frac</fraction_done_filename>\n")));
    TMUX tmux;
    ASSERT_TRUE(tmux.start(test_support::bin_path("slotctl") + " run '" + slot.path() + "'", 100));
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) { return filled(live_line(s)) > 0; })) << tmux.screen();
    size_t first = filled(live_line(tmux.screen()));
    EXPECT_TRUE(tmux.wait_for([&](const std::string& s) { return filled(live_line(s)) > first; })) << tmux.screen();
    std::string line = live_line(tmux.screen());
    // One less than the window's 100 columns: a line that fills the last column could wrap, and
    // the bar could then not be redrawn in place.
    EXPECT_LE(line.size(), 99u) << line;
    EXPECT_NE(line.find("running"), std::string::npos) << line;
    EXPECT_NE(tmux.screen().find("slotctl: keys: s suspend, r resume, q quit, a abort, k kill"), std::string::npos);

    tmux.keys("s");
    EXPECT_TRUE(tmux.wait_for([](const std::string& s) { return live_line(s).find("suspended") != std::string::npos; }))
        << tmux.screen();
    EXPECT_NE(tmux.screen().find("slotctl: suspend (key s)"), std::string::npos) << tmux.screen();
    tmux.keys("r");
    EXPECT_TRUE(tmux.wait_for([](const std::string& s) { return live_line(s).find("running") != std::string::npos; }))
        << tmux.screen();
    // The keys are read, not echoed.
    EXPECT_EQ(tmux.screen().find("\nsr"), std::string::npos) << tmux.screen();
    // ? tells the keys again.
    tmux.keys("'?'");
    // The hint printed at the start is still on the screen, so only a second one, searched for
    // from just after the first, shows that the key worked.
    EXPECT_TRUE(tmux.wait_for([](const std::string& s) {
        const char* hint = "slotctl: keys: s suspend";
        size_t first = s.find(hint);
        return first != std::string::npos && s.find(hint, first + 1) != std::string::npos;
    })) << tmux.screen();

    tmux.keys("k");
    EXPECT_TRUE(tmux.wait_for_text("shell: slotctl exited with")) << tmux.screen();
    std::string screen = tmux.screen();
    EXPECT_NE(screen.find("exit        killed by slotctl"), std::string::npos) << screen;
    // 137 is 128 + 9, the shell's way to report SIGKILL.
    EXPECT_NE(screen.find("shell: slotctl exited with 137"), std::string::npos) << screen;
    // The last live line stays, above the end.
    EXPECT_NE(live_line(screen).find("ended"), std::string::npos) << screen;
    EXPECT_LT(screen.find(live_line(screen)), screen.find("slotctl: the wrapper ended")) << screen;
}

TEST(SlotctlTerminal, ColourOnlyWithoutNoColor) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    TEST_SLOT slot;
    slot.write_one_task_job("test_child", "sleep 2");
    // Each round has its own TMUX, whose server is gone before the next round starts; the slot
    // serves both.
    for (bool no_color : {false, true}) {
        TMUX tmux;
        // The assignment stands before the program, so the window's shell sets it for slotctl
        // alone.
        std::string command = std::string(no_color ? "NO_COLOR=1 " : "") + test_support::bin_path("slotctl") +
                              " run --at 1 suspend '" + slot.path() + "'";
        ASSERT_TRUE(tmux.start(command, 120));
        ASSERT_TRUE(tmux.wait_for([](const std::string& s) { return live_line(s).find("suspended") != std::string::npos; }))
            << tmux.screen();
        // capture-pane drops the colour codes unless asked to keep them, so without true the check
        // below would find none in either round.
        std::string coloured = tmux.screen(true);
        bool has_colour_codes = coloured.find("\x1b[") != std::string::npos;
        EXPECT_EQ(has_colour_codes, !no_color) << coloured;
        // Ends the suspended run, so that the slot is free for the next round.
        tmux.keys("k");
        EXPECT_TRUE(tmux.wait_for_text("shell: slotctl exited with")) << tmux.screen();
    }
}

TEST(SlotctlTerminal, CtrlCAsksTheWrapperToQuitAndASecondOneKillsIt) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    for (bool second : {false, true}) {
        TEST_SLOT slot;
        std::string child = slot.add_program("test_child");
        // The words in brackets run in a process of their own, the task's child. Both write their
        // process ids, so the test can tell later whether each has ended.
        slot.write("job.xml", job_file(task_element(
                                  child, "spawn [ pidfile grandchild.pid sleep 120 ] pidfile task.pid sleep 120")));
        TMUX tmux;
        ASSERT_TRUE(tmux.start(test_support::bin_path("slotctl") + " run '" + slot.path() + "'", 100));
        // Both must be running before Ctrl-C is sent, or there would be nothing to outlive the
        // wrapper. 0 means that no id came in time.
        uint32_t task = test_support::wait_for_pid_file(slot.file("task.pid"));
        uint32_t grandchild = test_support::wait_for_pid_file(slot.file("grandchild.pid"));
        ASSERT_NE(task, 0u);
        ASSERT_NE(grandchild, 0u);
        // A stopped wrapper cannot quit, so the second Ctrl-C comes in time.
        std::string screen = tmux.screen();
        size_t at = screen.find("(start 1, process ");
        ASSERT_NE(at, std::string::npos) << screen;
        // atoi stops at the first character that is no digit: "process 4312)" gives 4312.
        pid_t wrapper = (pid_t)atoi(screen.c_str() + at + strlen("(start 1, process "));
        // SIGKILL ends a stopped process too, so the second Ctrl-C still works on it.
        if (second) kill(wrapper, SIGSTOP);
        // The terminal's Ctrl-C reaches slotctl alone, which asks the
        // wrapper to quit.
        tmux.keys("C-c");
        // Waiting for this line makes sure slotctl has handled the first Ctrl-C before another is
        // sent.
        EXPECT_TRUE(tmux.wait_for_text("slotctl: waiting for the wrapper to quit; Ctrl-C again kills it"))
            << tmux.screen();
        if (second) tmux.keys("C-c");
        EXPECT_TRUE(tmux.wait_for_text("shell: slotctl exited with")) << tmux.screen();
        screen = tmux.screen();
        const char* end = second ? "exit        killed by slotctl" : "exit        status 0 without noxta_finish_called";
        const char* line = second ? "slotctl: stopped by Ctrl-C; the wrapper was killed"
                                  : "slotctl: stopped by Ctrl-C; the wrapper quit";
        EXPECT_NE(screen.find(end), std::string::npos) << screen;
        EXPECT_NE(screen.find(line), std::string::npos) << screen;
        // 130 is 128 + 2, the shell's status for SIGINT, and is the same whether the wrapper quit
        // or was killed.
        EXPECT_NE(screen.find("shell: slotctl exited with 130"), std::string::npos) << screen;
        EXPECT_TRUE(test_support::wait_until_ended(task)) << "the task outlived the wrapper";
        // After the hard kill too, what the task started is ended then, not
        // at the slot's next start.
        EXPECT_TRUE(test_support::wait_until_ended(grandchild, 2)) << "the task's child outlived the run\n" << screen;
    }
}
