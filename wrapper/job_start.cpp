// The job's start, before the first task: the runtime (and with it the
// slot's lock), the job file, the input archives, the wrapper's checkpoint
// and the first start's list of initial files, the daemons.
#include <cstring>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/log.h"
#include "diagnostics/diagnostics.h"
#include "link/exit_status.h"
#include "link/slot_files.h"
#include "link/wrapper_log_lines.h"
#include "runtime/options.h"
#include "runtime/status.h"
#include "wrapper/archive.h"
#include "wrapper/checkpoint.h"
#include "wrapper/driver_private.h"
#include "wrapper/earlier_run.h"

namespace {

// The names that are in after and not in before.
std::vector<std::string> names_added(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> added;
    for (const std::string& name : after) {
        bool old = false;
        for (const std::string& b : before) old = old || b == name;
        if (!old) added.push_back(name);
    }
    return added;
}

// Starts the runtime, which takes the slot's lock file (waiting for a
// wrapper that still runs here) and reads init_data.xml. Nothing of the
// slot is changed before the lock is held, and the checkpoint is read only
// then. The names its start makes count as outputs (not_initial), as if
// the initial files had been listed before it started.
JOB_OUTCOME start_runtime(WRAPPER_STATE& ws, std::vector<std::string>& not_initial) {
    std::vector<std::string> before_runtime, after_runtime;
    list_slot_directory(before_runtime);
    RUNTIME_OPTIONS options;
    memset(&options, 0, sizeof(options));
    options.is_main_program = 1;
    options.watch_heartbeat = 1;
    options.handle_control_messages = 1;
    // Only the runtime's own ends (a lock it cannot take) pass by the driver:
    // no process of the job may outlive them either.
    options.kill_descendants_at_exit = 1;
    // A quit or abort pending as a checkpoint write leaves the runtime's
    // critical section comes back to the driver, which ends the job.
    noxta_hand_end_to_application(true);
    int retval = noxta_runtime_init(options);
    if (retval) {
        // Without its timer the client's requests and its loss would go unseen.
        log_line("wrapper: the client runtime did not start (%d); ending the job before any task\n", retval);
        return job_ends(END_AT_ONCE, EXIT_STATUS_JOB_ERROR);
    }
    // A terminal's or a service manager's stop signals arrive as requests,
    // acted on at once like the client's.
    noxta_record_signal_requests();
    list_slot_directory(after_runtime);
    not_initial = names_added(before_runtime, after_runtime);
    // The lock file is ours now: whatever a killed wrapper left in this slot
    // can go.
    end_processes_of_earlier_run();
    // A crash of the wrapper ends what it started too.
    diagnostics_set_crash_cleanup(end_task_processes_at_crash);
    log_line(WRAPPER_STARTING_LINE);
    noxta_copy_init_data(ws.init_data);
    // The project directory is known before the job file is read, so that
    // $PROJECT_DIR in it names the real directory.
    ws.macros.project_dir = ws.init_data.project_dir;
    return job_goes_on();
}

// Reads job.xml. A job file that cannot be read ends the job at once, with
// no final report: the client is not told of a job done that never ran.
JOB_OUTCOME read_job(WRAPPER_STATE& ws) {
    int retval = read_job_file(ws.job, ws.macros);
    if (retval == JOB_FILE_BAD_PATTERN) return job_ends(END_AT_ONCE, EXIT_STATUS_JOB_ERROR);
    if (retval) {
        log_line(JOB_FILE_UNPARSED_LINE, retval);
        return job_ends(END_AT_ONCE, retval);
    }
    ws.tasks = tasks_of(ws.job.tasks);
    ws.daemons = tasks_of(ws.job.daemons);
    return job_goes_on();
}

// Reads the wrapper's checkpoint. The first start of a job with an output
// archive writes the initial list, then the checkpoint that marks the start
// as made: a start killed between the two finds the list and keeps it; one
// killed before it lists anew.
JOB_OUTCOME read_checkpoint(WRAPPER_STATE& ws, const std::vector<std::string>& not_initial) {
    int retval = load_wrapper_checkpoint(ws.ntasks_completed, ws.checkpoint_cpu);
    // Only a checkpoint that is not there makes a first start: one that is
    // held would start the job over and count its outputs as initial files.
    if (retval && is_regular_file(WRAPPER_CHECKPOINT_FILE)) return try_again_later(WRAPPER_CHECKPOINT_FILE);
    if (!retval || ws.job.zip_output.zipfilename.empty()) return job_goes_on();
    if (!path_exists(INITIAL_FILE_LIST) && record_initial_files(not_initial, {WRAPPER_CHECKPOINT_FILE})) {
        return job_ends(END_AT_ONCE, EXIT_STATUS_JOB_ERROR);
    }
    return save_checkpoint(0, 0.0);
}

// What the checkpoint names is checked against the job, and the job's
// credit so far goes out at once: every later report, the finish's too,
// carries at least that much CPU time.
JOB_OUTCOME check_progress(WRAPPER_STATE& ws) {
    int ntasks = (int)ws.tasks.size();
    if (ws.ntasks_completed > ntasks) {
        log_line("Checkpoint file: ntasks_completed too large: %d > %d\n", ws.ntasks_completed, ntasks);
        return job_ends(END_BY_FINISH, EXIT_STATUS_JOB_ERROR);
    }
    ws.progress.set_weights(ws.tasks);
    if (ws.ntasks_completed > 0 || ws.checkpoint_cpu > 0) {
        noxta_report_status(ws.checkpoint_cpu, ws.checkpoint_cpu, ws.progress.fraction_before(ws.ntasks_completed));
    }
    return job_goes_on();
}

}  // namespace

JOB_OUTCOME start_job(WRAPPER_STATE& ws) {
    std::vector<std::string> not_initial;
    JOB_OUTCOME outcome = start_runtime(ws, not_initial);
    if (outcome.goes_on()) outcome = read_job(ws);
    if (outcome.goes_on()) {
        outcome = archive_step_outcome(unpack_inputs(ws.job.unzip_inputs, ws.macros.nthreads), "an input archive");
    }
    if (outcome.goes_on()) outcome = read_checkpoint(ws, not_initial);
    if (outcome.goes_on()) outcome = check_progress(ws);
    if (!outcome.goes_on()) return outcome;
    int retval = start_daemons(ws.daemons, ws.args, ws.macros);
    if (retval && retval != ERR_NOT_FOUND) log_line("start_daemons(): %d\n", retval);
    return launch_outcome(retval);
}
