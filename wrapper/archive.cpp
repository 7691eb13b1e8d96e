#include "wrapper/archive.h"

// The archive steps come with the ZIP engine; until then a job that names
// archives runs without them.
void unpack_inputs() {}
void record_initial_files() {}
void pack_outputs() {}
