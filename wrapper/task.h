// One program of the job: what job.xml says about it, and the state of its
// run. The description stays as the job file gives it; the run state
// belongs to the launch and to the driver. A TASK is move-only: the
// platform's record of its process has one owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/child_ends.h"
#include "common/files.h"
#include "common/process_cpu_reader.h"
#include "job/job_file.h"

// The platform's record of a launched process (Win32: its process, thread
// and job handles; POSIX: its id), defined by each platform's launch code.
struct TASK_PROCESS;
typedef std::unique_ptr<TASK_PROCESS, void (*)(TASK_PROCESS*)> TASK_PROCESS_OWNER;

struct TASK {
    TASK_DESC desc;  // from job.xml

    // Run state.
    double cpu_seen = 0;     // largest CPU time measured for the task's tree
    double cpu_at_exit = 0;  // what it is charged once it has ended
    double cpu_before = 0;   // CPU seconds of the job before this task
    bool is_suspended = false;
    double run_seconds = 0;  // counted while not suspended, against time_limit
    int process_id = 0;      // 0: never launched, or a daemon stopped
    int64_t checkpoint_mtime = 0;  // CHECKPOINT_ABSENT: there was no file at the last look
    bool checkpoint_first_look = true;
    // Monotonic seconds of the launch and of the moment its end was seen.
    double launched_at = 0;
    double ended_at = 0;
    // The end was the time limit's kill.
    bool stopped_at_limit = false;
    // CPU seconds of the task's orphaned descendants that the wrapper has
    // reaped; they count towards the task.
    double orphan_cpu = 0;
    // The signal that ended the task, 0 when it exited by itself (Win32
    // processes never end by a signal).
    int exit_signal = 0;
    // Set once the task's end has been seen (a daemon's is reported once).
    bool has_ended = false;
    TASK_PROCESS_OWNER process{nullptr, nullptr};

    // What the polls keep between them, so that each asks the system only
    // what may have changed. The end of the task is asked for only once a
    // child of the wrapper may have ended (ends_seen).
    CHILD_ENDS_SEEN ends_seen;
    // The task's own CPU time, from a reader kept open while it runs.
    PROCESS_CPU_READER own_cpu;
    // The last sample of the task's tree, taken again only when it may have
    // changed: reusable while the task was alone in the wrapper's tree (no
    // child, no orphan, no daemon) and neither its CPU clock (clock) nor the
    // count of child ends (ends) has moved since, as no process can join
    // the tree or run in it then. seconds: the sample, without orphan_cpu.
    struct TREE_SAMPLE {
        bool reusable = false;
        uint64_t clock = 0;
        CHILD_ENDS_SEEN ends;
        double seconds = 0;
    } last_tree;
    // The fraction file as last read: its stamp, whether it was settled (its
    // time already older than the coarsest file time then, so that any later
    // change gives it another), and the fraction it gave.
    struct FRACTION_READ {
        bool valid = false;
        FILE_STAMP stamp;
        bool settled = false;
        double fraction = 0;
    } last_fraction;

    TASK() = default;
    explicit TASK(TASK_DESC description) : desc(std::move(description)) {}
    TASK(TASK&&) = default;
    TASK& operator=(TASK&&) = default;

    // Starts the program with the wrapper's words argv[1..argc-1] appended to
    // its command line when append_cmdline_args is set (the description is
    // left as it is); "$PROJECT_DIR" in application is the macros' project
    // directory. 0; ERR_EXEC_FAILED after the launch's messages when the
    // process cannot be created; ERR_NOT_FOUND after "application ...
    // missing" when the program file is missing or its name does not fit
    // (the job then ends at once with status 1).
    int launch(int argc, char** argv, const JOB_MACROS& macros);
    // True when the task has ended (or passed its time limit, when it is
    // killed with every other process of the wrapper's tree and its status
    // is 0); status set and cpu_at_exit charged with all the task used up to
    // its end. keep_pids as for measure_cpu_time. Once child ends are
    // counted, the system is asked only after a child may have ended: a
    // caller that learns of the end another way (a wait on the task's end)
    // calls ends_seen.forget() first.
    bool check_exit(int& status, const std::vector<uint32_t>& keep_pids);
    // The task's own fraction done from its file, in [0, 1]; 0 without one.
    // The file is read again only when its stamp has changed since the last
    // read, or it was not settled then, or read_anyway is set (the driver
    // sets it every tenth poll, a bound for file systems whose times cannot
    // be trusted); otherwise the last read's fraction stands.
    double fraction_done_from_file(bool read_anyway = false);
    // True when the checkpoint file's time has changed since the last look,
    // or the file has appeared since a look that found none.
    bool checkpoint_seen();
    // The first look, taken by the launch before the task runs: a file that
    // is there then (from an earlier run) is no checkpoint of this run, and
    // one that appears or changes after it is.
    void look_at_checkpoint_before_run();
    // Samples the CPU time of the task's tree and of the orphans in the
    // wrapper's tree (the children of the wrapper not in keep_pids, which
    // names the processes the driver waits for itself); returns cpu_seen,
    // which never falls. A sample that cannot have changed (last_tree) is
    // not taken again.
    double measure_cpu_time(const std::vector<uint32_t>& keep_pids);
    // The cheap sample between two of the tree's: what the task's own
    // process (and, on Win32, its job object) has used, with the orphans
    // reaped so far; returns cpu_seen, which never falls.
    double measure_own_cpu_time();
    // Lets go of what the polls kept of the running process (its readers).
    void forget_poll_state();
    void suspend_process();
    void resume_process();
    // Ends every descendant of the wrapper: the task, its children, the
    // daemons; where the process list cannot be read, at least the process
    // groups of the tasks and daemons (kill_task_groups).
    void kill_tree();
};

// checkpoint_mtime after a look that found no checkpoint file.
const int64_t CHECKPOINT_ABSENT = INT64_MIN;

// A task for each description, in order, the descriptions moved in.
std::vector<TASK> tasks_of(std::vector<TASK_DESC>& descriptions);

// The CPU seconds a task is charged: the largest of what was seen before,
// a new sample of its tree and the count of its job object (0 where there
// is none), so that the figure never falls and no ended process is lost.
double charged_cpu_seconds(double seen, double sampled, double job_total);
