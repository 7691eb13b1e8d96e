// slotctl check: report a job file's problems without running anything.
#include <cstdio>

#include "slotctl/job_check.h"
#include "slotctl/slotctl_commands.h"

int slotctl_check(const std::string& job_file, bool strict) {
    JOB_CHECK check;
    check_job_file(job_file, check);
    fputs(render_job_check(check).c_str(), stdout);
    return check.passes(strict) ? 0 : 1;
}
