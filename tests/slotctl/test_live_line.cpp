// The live line: what it shows, and that it always fits the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "slotctl/live_line.h"
#include "slotctl/terminal.h"

namespace {

// Drops each escape sequence from the escape byte up to and including its m, the form in which the
// line carries its colours. The inner loop stops on the m and the outer step passes over it; a
// sequence without an m swallows the rest of the text.
std::string without_colour(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\x1b') {
            while (i < s.size() && s[i] != 'm') i++;
            continue;
        }
        out += s[i];
    }
    return out;
}

// A negative number stands for a value not yet reported, which the line shows with dashes, as in
// `cpu -:--`. Fields without a parameter, such as wait_left and unconfirmed, keep their defaults
// and are set by the tests that need them.
RUN_VIEW view_of(RUN_STATE state, double fraction, double cpu, double ckpt, double elapsed, int start = 1) {
    RUN_VIEW v;
    v.state = state;
    v.fraction_done = fraction;
    v.cpu_time = cpu;
    v.checkpoint_cpu_time = ckpt;
    v.elapsed = elapsed;
    v.start_number = start;
    return v;
}

// render_live_line returns a count of columns, which is handed on only to callers that ask for it.
// The text is taken up to its terminating zero and not cut to that count, so the two can be
// compared.
std::string render(const RUN_VIEW& v, int width, bool colour, size_t* columns = nullptr) {
    char out[1024];
    size_t n = render_live_line(v, width, colour, out, sizeof(out));
    if (columns) *columns = n;
    return out;
}

}  // namespace

// The bar has 40 cells at this width, so 0.425 fills 17 of them. Times are seconds split up: 3725
// gives 1:02:05. The state is padded to 13 characters, the length of `suspending...`, and `, start
// 2` makes the field nine longer, so `suspended, start 2` is followed by four blanks to reach 22.
TEST(LiveLine, ShowsEveryValueAtFullWidth) {
    struct {
        RUN_VIEW view;
        const char* line;
    } cases[] = {
        {view_of(RUN_RUNNING, 0.425, 12, 10, 31),
         "[#################-----------------------]  42.5%  cpu 0:12  checkpoint 0:10  elapsed 0:31  running      "},
        {view_of(RUN_SUSPENDED, 1.0, 3725, 3600, 4000, 2),
         "[########################################] 100.0%  cpu 1:02:05  checkpoint 1:00:00  elapsed 1:06:40  "
         "suspended, start 2    "},
        {view_of(RUN_STARTING, -1, -1, -1, 0),
         "[----------------------------------------]    -    cpu -:--  checkpoint -:--  elapsed 0:00  starting     "},
        {view_of(RUN_SUSPENDING, 0.5, 1, 1, 1),
         "[####################--------------------]  50.0%  cpu 0:01  checkpoint 0:01  elapsed 0:01  suspending..."},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.view, 200, false), c.line);
}

TEST(LiveLine, FitsEveryWidthAndColourTakesNoColumns) {
    RUN_VIEW views[] = {
        view_of(RUN_RUNNING, 0.425, 12, 10, 31),
        view_of(RUN_SUSPENDED, 0.999, 3725, 3600, 4000, 12),
        view_of(RUN_STARTING, -1, -1, -1, 0),
        view_of(RUN_FINISHING, 1, 59, 59, 59),
    };
    RUN_VIEW waiting = view_of(RUN_WAITING, 0.3, 5, 5, 65, 3);
    waiting.wait_left = 12;
    for (RUN_VIEW v : {views[0], views[1], views[2], views[3], waiting}) {
        for (int width = 0; width <= 160; width++) {
            size_t columns = 0;
            std::string plain = render(v, width, false, &columns);
            std::string coloured = render(v, width, true);
            // The last column stays free: at width 80 the line may have 79 characters, and at
            // widths 0 and 1 it must be empty.
            EXPECT_LE((int)plain.size(), std::max(width - 1, 0)) << width << ": " << plain;
            EXPECT_EQ(plain.size(), columns) << plain;
            EXPECT_EQ(without_colour(coloured), plain) << width;
            if (width > 20) {
                EXPECT_NE(plain.find(run_state_name(v.state)), std::string::npos) << width << plain;
            }
        }
    }
}

// Within one start the bar keeps its length (no jumps of the line): when
// the state changes, and when the first report replaces the unknowns.
TEST(LiveLine, TheBarKeepsItsLengthWithinAStart) {
    for (int start : {1, 2}) {
        for (int width : {60, 80, 100}) {
            // The place of the closing bracket stands for the bar's length. It is taken from the
            // starting line, whose fraction and CPU times are still unknown, and the other states
            // must put it in the same place.
            size_t bar = render(view_of(RUN_STARTING, -1, -1, -1, 0, start), width, false).find(']');
            for (RUN_STATE state : {RUN_LOCK_WAIT, RUN_RUNNING, RUN_SUSPENDING, RUN_SUSPENDED, RUN_RESUMING,
                                    RUN_FINISHING, RUN_QUITTING, RUN_ABORTING, RUN_ENDED}) {
                // Only what was sent and not confirmed carries the mark.
                for (bool unconfirmed : {false, state == RUN_SUSPENDED || state == RUN_RUNNING}) {
                    RUN_VIEW v = view_of(state, 0.5, 12, 10, 31, start);
                    // For a state other than suspended or running both values in the list are
                    // false, so the mark is not tried there.
                    v.unconfirmed = unconfirmed;
                    std::string line = render(v, width, false);
                    EXPECT_EQ(line.find(']'), bar) << width << ": " << line;
                }
            }
        }
    }
}

TEST(LiveLine, NarrowTerminalsDropDetailsBeforeTheBar) {
    RUN_VIEW v = view_of(RUN_RUNNING, 0.5, 12, 10, 31);
    std::string wide = render(v, 120, false);
    std::string medium = render(v, 75, false);
    std::string narrow = render(v, 50, false);
    EXPECT_NE(wide.find("checkpoint 0:10"), std::string::npos) << wide;
    EXPECT_NE(medium.find("ckpt 0:10"), std::string::npos) << medium;
    EXPECT_EQ(narrow.find("ckpt"), std::string::npos) << narrow;
    EXPECT_EQ(narrow[0], '[') << narrow;
    // The opening bracket is at 0, so a closing one at 21 or beyond means a bar of at least 20
    // cells.
    EXPECT_GE(narrow.find(']'), 21u) << narrow;
    // The bar is half full at every width.
    for (const std::string& line : {wide, medium, narrow}) {
        size_t close = line.find(']');
        ASSERT_NE(close, std::string::npos);
        long hashes = std::count(line.begin(), line.begin() + (long)close, '#');
        // close - 1 is the number of cells: with the bracket at 41 there are 40, and 20 must be
        // filled. Half of an odd number is rounded down.
        EXPECT_EQ(hashes, ((long)close - 1) / 2) << line;
    }
}

// The padding lies inside the coloured part, and the question mark of an unconfirmed state takes
// the place of one blank, so the field keeps its 13 characters.
TEST(LiveLine, ColourMarksTheState) {
    std::string running = render(view_of(RUN_RUNNING, 0.5, 1, 1, 1), 100, true);
    std::string suspended = render(view_of(RUN_SUSPENDED, 0.5, 1, 1, 1), 100, true);
    EXPECT_NE(running.find("\x1b[32mrunning      \x1b[0m"), std::string::npos) << running;
    EXPECT_NE(suspended.find("\x1b[33msuspended    \x1b[0m"), std::string::npos) << suspended;
    RUN_VIEW unconfirmed = view_of(RUN_SUSPENDED, 0.5, 1, 1, 1);
    unconfirmed.unconfirmed = true;
    std::string guessed = render(unconfirmed, 100, true);
    EXPECT_NE(guessed.find("\x1b[33msuspended?   \x1b[0m"), std::string::npos) << guessed;
}

// What the Windows console writer turns into console colours: each code of
// a coloured line, and nothing that only looks like one.
TEST(LiveLine, ColourCodesAreFoundWhereTheyStand) {
    struct {
        const char* text;
        bool found;
        size_t start, length;
        int code;
    } cases[] = {
        {"ab\x1b[32mcd", true, 2, 5, 32},
        {"\x1b[0m", true, 0, 4, 0},
        {"\x1b[m", true, 0, 3, 0},  // a reset without its number
        {"x\x1b[3", false, 0, 0, 0},  // cut short
        {"\x1b[1;32m", false, 0, 0, 0},  // two numbers: none the line writes
        {"[32m] 50%", false, 0, 0, 0},  // no escape byte
    };
    for (const auto& c : cases) {
        // No case expects these values, so a match that leaves one of them unset shows up as a
        // mismatch.
        size_t start = 99, length = 99;
        int code = -1;
        std::string text = c.text;
        EXPECT_EQ(find_colour_code(text.data(), text.size(), start, length, code), c.found) << text;
        if (!c.found) continue;
        EXPECT_EQ(start, c.start) << text;
        EXPECT_EQ(length, c.length) << text;
        EXPECT_EQ(code, c.code) << text;
    }
    // Cut out code by code, a coloured line is the plain one.
    for (RUN_STATE state : {RUN_RUNNING, RUN_SUSPENDED, RUN_FINISHING, RUN_QUITTING}) {
        std::string coloured = render(view_of(state, 0.5, 1, 1, 1), 100, true), rest;
        const char* at = coloured.data();
        size_t left = coloured.size(), start, length;
        int code, codes = 0;
        while (find_colour_code(at, left, start, length, code)) {
            rest.append(at, start);
            // start counts from at, not from the beginning of the line, so the pointer and the
            // remaining length have to move past the code together.
            at += start + length;
            left -= start + length;
            codes++;
        }
        rest.append(at, left);
        EXPECT_EQ(rest, render(view_of(state, 0.5, 1, 1, 1), 100, false));
        EXPECT_EQ(codes, 4) << coloured;  // the bar's and the state's, each on and off
    }
}
