// Names for the code addresses of a call stack on POSIX: the file mapped at
// each address (from /proc/self/maps) and the function symbol of that file
// that covers it (its .symtab, else its .dynsym). Reads only with open,
// pread and close into static buffers: async-signal-safe, but not
// reentrant; the crash report's one reporting thread calls it.
#pragma once

#include <cstdint>

struct FRAME_NAME {
    char module[128];          // base name of the mapped file; "" when none
    uint64_t module_offset;    // the address as the file's own, as addr2line takes it
    char function[256];        // the symbol as the file holds it; "" when none covers it
    uint64_t function_offset;  // from the symbol's start
};

// Remembers the executable's path while allocation is still allowed, so that
// a replaced or deleted executable is read through /proc/self/exe.
void diagnostics_frame_names_prepare();

// Names count addresses (at most 256) into names.
void diagnostics_name_frames(const uint64_t* addresses, FRAME_NAME* names, int count);
