// slotctl's commands. Each prints what it does and returns the program's
// exit status. Main thread only.
#pragma once

#include <string>

#include "slotctl/slotctl_args.h"

// The status of a command line slotctl cannot act on.
const int SLOTCTL_USAGE_ERROR = 2;

// Runs the slot as the client would, to the end of the last start of the
// wrapper: the wrapper's last exit status, 130 after Ctrl-C, or
// SLOTCTL_USAGE_ERROR when the run cannot begin.
int slotctl_run(const RUN_ARGS& args);

// Checks a job file: 0 when it has no errors (and, with strict, no
// warnings either), 1 when it has.
int slotctl_check(const std::string& job_file, bool strict);
