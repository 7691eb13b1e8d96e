// slotctl's help texts and version line.
#pragma once

#include "slotctl/slotctl_args.h"

// The help of a command (SLOTCTL_HELP: the general help), with examples.
const char* slotctl_help_text(SLOTCTL_COMMAND topic);

// "slotctl <version>".
const char* slotctl_version_text();
