// slotctl's terminal: whether its output and input are terminals, the
// width, colour, single keys without echo, and Ctrl-C counted instead of
// ending the program. Main thread only; keys_end and the restore at exit
// put the terminal back as it was.
#pragma once

#include <cstddef>

// True when standard output (input) is a terminal.
bool stdout_is_terminal();
bool stdin_is_terminal();

// The terminal's width in columns; 80 when it cannot be read.
int terminal_columns();

// Whether to colour: only on a terminal, never when NO_COLOR is set to a
// non-empty value, nor for TERM=dumb. Pure; the inputs may be null.
bool colour_allowed(bool on_terminal, const char* no_color, const char* term);

// Prepares standard output for the colour codes that write_terminal takes.
// False when the terminal cannot show colours.
bool enable_colour_codes();

// Finds the first colour code ("\x1b[" digits "m") in text[0, size): true
// with its offset, its length in bytes and its number (0 resets); false
// when there is none. Pure.
bool find_colour_code(const char* text, size_t size, size_t& start, size_t& length, int& code);

// Writes text to standard output as the terminal shows it. On POSIX the
// text goes out as it stands; on Windows each colour code becomes a console
// colour, since not every console reads the codes (older ones, Wine's).
void write_terminal(const char* text, size_t size);

// Switches standard input to single keys without echo. False when it is not
// a terminal or cannot be switched. Restored by keys_end and at exit.
bool keys_begin();
void keys_end();

// The next key pressed, or -1 when none is waiting. Never blocks.
int read_key();

// From now on Ctrl-C (and, on POSIX, SIGTERM and SIGHUP) only counts; a
// broken output pipe gives write errors instead of ending the program.
void interrupts_begin();

// How many interrupts have come since interrupts_begin.
int interrupt_count();

// What the first interrupt was: "Ctrl-C", or on POSIX "SIGTERM" or
// "SIGHUP", on Windows "Ctrl-Break" or "the console's closing"; "" before
// the first.
const char* interrupt_name();

// slotctl's exit status after that interrupt: 130 for Ctrl-C (and
// Ctrl-Break), 128 + the signal's number for SIGTERM (143) and SIGHUP (129).
int interrupt_exit_status();
