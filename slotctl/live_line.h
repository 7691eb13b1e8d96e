// The one line slotctl redraws in place on a terminal: a progress bar of
// the fraction done, CPU time, checkpoint CPU time, elapsed time and the
// state. Pure rendering; the caller writes the text.
#pragma once

#include <cstddef>

#include "slotctl/run_view.h"

// Renders view into out (size bytes, always terminated) so that it takes
// at most width-1 columns (the last column is left free, where a terminal
// would wrap): the fullest layout that leaves the bar 20 or more columns,
// else the fullest that leaves it 10, else the barest text cut to fit. With colour, the bar and
// the state carry ANSI colour codes, which take no columns. Returns the
// columns used (the bytes of out without the colour codes).
size_t render_live_line(const RUN_VIEW& view, int width, bool colour, char* out, size_t size);
