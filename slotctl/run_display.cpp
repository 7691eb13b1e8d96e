#include "slotctl/run_display.h"

#include <cstdio>
#include <ctime>

#include "slotctl/live_line.h"
#include "slotctl/terminal.h"

void clock_text(char* out, size_t size) {
    time_t now = time(nullptr);
    struct tm* local = localtime(&now);
    if (!local || strftime(out, size, "%H:%M:%S", local) == 0) snprintf(out, size, "--:--:--");
}

namespace {

// Clears the live line: back to its start, blanks over it, back again.
void erase_line(size_t columns) {
    std::string s = "\r" + std::string(columns, ' ') + "\r";
    fwrite(s.data(), 1, s.size(), stdout);
}

}  // namespace

void RUN_DISPLAY::show(const RUN_VIEW& view, double now) {
    if (!live) {
        if (!pacer.due(view, now)) return;
        char clock[32], line[512];
        clock_text(clock, sizeof(clock));
        render_plain_line(view, clock, line, sizeof(line));
        printf("%s\n", line);
        fflush(stdout);
        return;
    }
    char line[1024];
    size_t columns = render_live_line(view, terminal_columns(), colour, line, sizeof(line));
    if (line == drawn) return;
    // One write for the whole line, so it never flickers: the text, blanks
    // over what is left of a longer line before, and nothing else.
    std::string out = "\r";
    out += line;
    if (drawn_columns > columns) {
        out.append(drawn_columns - columns, ' ');
        out += "\r";
        out += line;
    }
    write_terminal(out.data(), out.size());
    fflush(stdout);
    drawn = line;
    drawn_columns = columns;
}

void RUN_DISPLAY::note(const std::string& text) {
    if (live) {
        if (!drawn.empty()) erase_line(drawn_columns);
        printf("%s\n", text.c_str());
        // Drawn again at the next show.
        drawn.clear();
        drawn_columns = 0;
    } else {
        char clock[32];
        clock_text(clock, sizeof(clock));
        printf("%s %s\n", clock, text.c_str());
    }
    fflush(stdout);
}

void RUN_DISPLAY::close() {
    if (live && !drawn.empty()) {
        fputs("\n", stdout);
        drawn.clear();
        drawn_columns = 0;
    }
    fflush(stdout);
}

void RUN_DISPLAY::print_block(const std::string& text) {
    close();
    fputs(text.c_str(), stdout);
    fflush(stdout);
}
