// The wrapper's own checkpoint, "wrapper_checkpoint.txt": how many tasks
// have finished and the CPU seconds of the job up to then.
#pragma once

#include "common/files.h"
#include "link/slot_files.h"

// Sets both outputs to 0 first. 0, or ERR_FOPEN_FAILED when the file cannot
// be opened; a file that does not parse counts as 0 and 0.0.
int load_wrapper_checkpoint(int& ntasks_completed, double& checkpoint_cpu);

// Writes the checkpoint inside the runtime's critical section. The new text
// goes to a temporary file that replaces the old one only when complete, so
// a wrapper killed mid-write leaves the previous checkpoint intact. A file
// that cannot be written is retried for retry_seconds, then left as it was.
void save_wrapper_checkpoint(int ntasks_completed, double checkpoint_cpu,
                             double retry_seconds = FILE_RETRY_SECONDS);
