// The summary slotctl prints when a run is over: how the wrapper ended and
// what that means, the marker files, what was reported last, the output
// archive and, after a failure, the last lines of the logs. Pure rendering.
#pragma once

#include <string>
#include <vector>

#include "client/slot_outputs.h"
#include "client/status_message.h"
#include "slotctl/wrapper_account.h"
#include "client/wrapper_end.h"

struct RUN_SUMMARY {
    WRAPPER_END end;
    SLOT_MARKERS markers;
    int starts = 1;
    double elapsed = 0;  // seconds since the first start
    bool has_report = false;
    STATUS_REPORT last;  // the last status message, when has_report
    double highest_cpu_time = 0;             // the highest CPU times reported
    double highest_checkpoint_cpu_time = 0;
    std::string archive_name;  // empty: the job names no output archive
    bool archive_listed = false;
    std::vector<ZIP_MEMBER_INFO> members;
    std::string archive_error;             // when not listed
    bool archive_missing = false;          // not listed because there is no such file
    std::vector<std::string> stderr_tail;  // last lines of stderr.txt
    std::vector<std::string> log_tail;     // last lines of slotctl.log
    std::string slot;  // the slot as the user named it, for the hint after a job-file failure
    END_CAUSE cause;   // why the wrapper ended the job at a request
    // From the wrapper's log: each task's end, what it passed over, and
    // whether the last start failed on something slotctl check explains.
    std::vector<TASK_ACCOUNT> tasks;
    std::vector<WRAPPER_WARNING> warnings;
    bool accounts_written = false;  // the wrapper writes task accounts (an older one does not)
    int launches = 0;               // tasks launched over all starts
    std::string running_task;       // launched in the last start and not said to have ended
    bool job_file_problem = false;
    std::vector<uint32_t> left_ended;  // processes the wrapper left that slotctl ended
};

// Most members the summary names one by one.
const size_t SUMMARY_MEMBERS_SHOWN = 20;

// The summary as lines of text, each ending in "\n".
std::string render_summary(const RUN_SUMMARY& summary);
