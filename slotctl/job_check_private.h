// The wording that slotctl check's messages share: a job's text as a
// message shows it, and the end it leads the wrapper to.
#pragma once

#include <string>

// A name or value of the job as a message shows it: on the message's one
// line, control bytes (a line end inside a value) as blanks.
std::string shown(std::string text);

// text shown between backquotes, cut to a few dozen characters.
std::string quoted(const std::string& text);

// "the wrapper ends the job with status N".
std::string status_text(int status);
