// The archive steps: input archives unpacked before the first task, the
// files present at the first start, and the output archive after the last.
// Each step ends the process with status 1 when it fails.
#pragma once

void unpack_inputs();
void record_initial_files();
void pack_outputs();
