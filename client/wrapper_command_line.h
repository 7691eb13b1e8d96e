// The Windows command line of a wrapper start, written so that the
// wrapper's own splitter (blanks separate words; '...' and "..." quote;
// no escape character) gives every word back unchanged.
#pragma once

#include <string>
#include <vector>

// Appends word to line, after a blank unless line is empty: bare when it
// has no blank, tab or quote and is not empty; else in double quotes, or in
// single quotes when it holds a double quote. False, line unchanged, for a
// word that holds both quote characters, which the splitter cannot pass.
bool append_wrapper_word(std::string& line, const std::string& word);

// The whole command line of words; false with bad set to the first word
// that cannot be passed.
bool wrapper_command_line(const std::vector<std::string>& words, std::string& line, std::string& bad);
