// What the wrapper says of itself. Every word of its command line belongs to
// its tasks, so it answers --version or --help only when that is its one and
// only word.
#pragma once

// The text to print for a command line of argc words (the program's path
// first): the version line for "--version" alone, the help for "--help"
// alone, null for any other command line (the job then runs).
const char* wrapper_about_text(int argc, char** argv);
