// Logical file names to physical paths. A logical name may be a soft-link
// file in the slot: a small file whose first line holds "<soft_link>", the
// physical path and the end tag.
#pragma once

#include <string>

// Writes the physical name of logical into out (size bytes, cut to
// size-1): the soft link's path when logical is a soft-link file, else
// logical itself. 0; ERR_NULL_POINTER when logical or out is null;
// ERR_INVALID_PARAM when size is not positive.
int noxta_resolve_name(const char* logical, char* out, int size);

// The same into a string (a path of at most 1023 characters).
int noxta_resolve_name(const char* logical, std::string& out);
