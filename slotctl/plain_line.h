// The time-stamped lines slotctl prints instead of the live line when its
// output is not a terminal, and the pacing that keeps them to one a second
// at most while always showing a change of state. Pure; no I/O.
#pragma once

#include <cstddef>

#include "slotctl/run_view.h"

// "14:03:59 running    42.5%  cpu 0:12  checkpoint 0:10  elapsed 0:31" into
// out (size bytes, cut to fit). clock is the time of day to print first.
void render_plain_line(const RUN_VIEW& view, const char* clock, char* out, size_t size);

// Decides when the next plain line is due.
struct PLAIN_LINE_PACER {
    bool printed = false;
    double last_time = 0;   // when the last line was printed
    RUN_VIEW last;          // what it showed

    // True when view should be printed at time now (seconds): nothing
    // printed yet, or its state or start differs from the last line's, or a
    // reported value differs and a second has passed since the last line.
    // A true result records view as printed.
    bool due(const RUN_VIEW& view, double now);
};
