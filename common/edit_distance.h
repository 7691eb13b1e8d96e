// How far apart two words are, for "did you mean" hints.
#pragma once

#include <cstddef>
#include <string>

// The Levenshtein distance: the fewest insertions, deletions and
// substitutions of single bytes that turn a into b.
size_t edit_distance(const std::string& a, const std::string& b);
