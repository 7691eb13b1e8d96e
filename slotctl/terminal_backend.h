// The platform half of the single keys of slotctl/terminal.h: keys_begin
// and keys_end of terminal.cpp keep whether keys are on and restore the
// terminal at exit; these switch it. Main thread only.
#pragma once

// Switches standard input, a terminal, to single keys without echo and
// keeps its mode for keys_switch_off; false when it cannot be switched.
bool keys_switch_on();

// Puts standard input back in the mode keys_switch_on found.
void keys_switch_off();

// The next key pressed while keys are on, or -1. Never blocks.
int keys_take();
