// The commands whose parts are still being built elsewhere in the tree.
#include <cstdio>

#include "client/slotctl_commands.h"

int slotctl_check(const std::string&) {
    fprintf(stderr, "slotctl check: not in this build yet (it waits for the job-file reader)\n");
    return SLOTCTL_USAGE_ERROR;
}
