#pragma once

#include <cstdio>

// Flushes f's buffers and asks the system to write the file to the disk,
// so that a rename that follows never exposes a cut file. True on success.
bool flush_file_to_disk(FILE* f);
