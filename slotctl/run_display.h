// Where slotctl run shows what happens: on a terminal one live line redrawn
// in place, with notes printed above it; elsewhere time-stamped lines.
// Writes to standard output; main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "slotctl/plain_line.h"
#include "slotctl/run_view.h"

struct RUN_DISPLAY {
    bool live = false;    // a terminal: redraw one line in place
    bool colour = false;
    std::string drawn;    // the live line on the screen now ("" none)
    size_t drawn_columns = 0;
    PLAIN_LINE_PACER pacer;

    // Shows view at clock time now: live, a redraw when the line differs
    // from the one on the screen; plain, a line when the pacer says so.
    void show(const RUN_VIEW& view, double now);
    // A line of its own, such as "slotctl: sent suspend": above the live
    // line (which is drawn again at the next show), or time-stamped.
    void note(const std::string& text);
    // Leaves the live line on the screen and moves below it.
    void close();
    // Writes text (with its own line ends) below the live line.
    void print_block(const std::string& text);
};

// The local time of day as "14:03:59", for the plain lines.
void clock_text(char* out, size_t size);
