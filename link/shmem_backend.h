// What the two platform halves of the segment share: the bell found in a
// view or written into a new one, and the name of a bell's event.
#pragma once

#include <cstddef>

#include "link/shmem.h"

// The bell of a view of size bytes, when the size leaves room for one and
// it carries the mark; else null.
SEGMENT_BELL* bell_in_view(void* view, size_t size);

// Writes the mark into the bell of a new ringing segment's view (at least
// RINGING_SHMEM_SIZE bytes) and returns the bell.
SEGMENT_BELL* mark_bell(void* view);

// "MAPPING_NAME_bell" into out (SHMEM_BELL_NAME_SIZE bytes), for the name
// the mapping was made or opened under; false when it would not fit.
bool bell_event_name(const char* mapping_name, char* out);
