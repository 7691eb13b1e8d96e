/*
 * Joins words into one command line, choosing the quoting for each word, and stops at the first
 * word that no quoting can carry.
 */
#include "client/wrapper_command_line.h"

#include "common/strings.h"

bool append_wrapper_word(std::string& line, const std::string& word) {
    bool has_double = word.find('"') != std::string::npos;
    bool has_single = word.find('\'') != std::string::npos;
    // Tested before line is touched, so a refused word leaves no stray blank or quote behind.
    if (has_double && has_single) return false;
    bool plain = !word.empty() && !has_double && !has_single;
    for (char c : word) {
        if (is_xml_space((unsigned char)c)) plain = false;
    }
    if (!line.empty()) line += ' ';
    if (plain) {
        line += word;
    } else {
        // The word a"b goes out as 'a"b', and an empty word as "", since bare it would vanish.
        char quote = has_double ? '\'' : '"';
        line += quote;
        line += word;
        line += quote;
    }
    return true;
}

bool wrapper_command_line(const std::vector<std::string>& words, std::string& line, std::string& bad) {
    line.clear();
    for (const std::string& w : words) {
        if (!append_wrapper_word(line, w)) {
            bad = w;
            return false;
        }
    }
    return true;
}
