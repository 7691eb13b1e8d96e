// slotctl run: the client's part for one slot, from the first start of the
// wrapper to the summary.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/client_slot.h"
#include "client/event_log.h"
#include "client/run_display.h"
#include "client/run_summary.h"
#include "client/slotctl_commands.h"
#include "client/terminal.h"
#include "common/files.h"
#include "common/own_process.h"
#include "common/process.h"

namespace {

namespace fs = std::filesystem;

// A tick takes the wrapper's messages and the keys. With keys to read it
// comes often enough to feel at once; without, it costs the host less.
const double KEYS_TICK_SECONDS = 0.1;
const double QUIET_TICK_SECONDS = 0.25;
// Crashes that --restart follows with a new start; a wrapper that keeps
// crashing is left alone after that.
const int MAX_CRASH_RESTARTS = 5;
// The wait after a temporary exit whose marker names no delay.
const int DEFAULT_DELAY_SECONDS = 60;
// The shell's convention for a program ended by SIGINT: 128 plus signal number 2.
const int INTERRUPTED_STATUS = 130;
const char* const WRAPPER_LOG_NAME = "slotctl.log";
const char* const KEYS_HINT = "slotctl: keys: s suspend, r resume, q quit, a abort, k kill; Ctrl-C quits; ? these keys";

// The state of one slotctl run across all its starts of the wrapper. Each start goes through
// run_one_start, which leaves its outcome in end and markers; next_start_after decides from these
// whether another follows, wait_before_start spends the delay, and summarise reports the last
// outcome. The clock, the scripted events and the crash count carry on from start to start.
struct RUN {
    // Held by reference, so the caller's arguments must outlive the run.
    const RUN_ARGS& args;
    std::string wrapper;   // absolute path of the wrapper
    std::string log_path;  // the wrapper's own output
    CLIENT_SLOT slot;
    RUN_DISPLAY display;
    EVENT_LOG log;
    RUN_VIEW view;
    double began = 0;      // clock at the first start
    // Events are taken strictly in list order, so one that is not yet due holds back those behind
    // it.
    size_t next_event = 0; // the first scripted event not yet sent
    bool keys = false;
    // The interrupt count already acted on; a differing interrupt_count() means a new Ctrl-C.
    int interrupts_seen = 0;
    bool interrupted = false;
    // Counted over the whole run and not reset by a start that goes well.
    int crash_restarts = 0;
    WRAPPER_END end;
    SLOT_MARKERS markers;
    // The fraction shown before the last report of a start: the finish
    // reports 100% whatever the end, and a failed job shows what it reached.
    double fraction_before_finish = -1;

    explicit RUN(const RUN_ARGS& a) : args(a) {}

    // Zero until the first start has succeeded, so records written before it carry time 0.
    double t() const { return began > 0 ? client_clock_seconds() - began : 0; }

    void log_messages(const std::vector<CHANNEL_MESSAGE>& passed) {
        for (const CHANNEL_MESSAGE& m : passed) {
            JSON_RECORD r(t(), m.sent ? "sent" : "received");
            r.add_text("channel", m.channel);
            r.add_text("message", m.text);
            STATUS_REPORT report;
            // Received status messages are also logged as parsed numbers beside the raw text, with
            // a null fraction when the report had none, so that a reader of the log can tell "not
            // reported" from 0.
            if (!m.sent && std::string(m.channel) == "status" && parse_status_message(m.text.c_str(), report)) {
                r.add_number("current_cpu_time", report.current_cpu_time);
                r.add_number("checkpoint_cpu_time", report.checkpoint_cpu_time);
                if (report.has_fraction) r.add_number("fraction_done", report.fraction_done);
                else r.add_null("fraction_done");
            }
            log.write(r);
        }
    }

    // The one path for scripted events, keys and Ctrl-C, so each request is logged with its source
    // before it takes effect. The view's state changes as soon as a message is queued: it shows
    // what was asked for, not what the wrapper has confirmed.
    void apply(CLIENT_EVENT event, const char* source) {
        JSON_RECORD r(t(), "action");
        r.add_text("action", client_event_name(event));
        r.add_text("source", source);
        log.write(r);
        std::string what = std::string("slotctl: ") + client_event_name(event) + " (" + source + ")";
        switch (event) {
            case EVENT_SUSPEND:
                slot.queue_control(SUSPEND_MESSAGE);
                view.state = RUN_SUSPENDED;
                break;
            case EVENT_RESUME:
                slot.queue_control(RESUME_MESSAGE);
                view.state = RUN_RUNNING;
                break;
            case EVENT_QUIT:
                slot.queue_control(QUIT_MESSAGE);
                view.state = RUN_QUITTING;
                break;
            case EVENT_ABORT:
                slot.queue_control(ABORT_MESSAGE);
                view.state = RUN_ABORTING;
                break;
            case EVENT_KILL:
                // The state is left alone here; the loop in run_one_start learns of the end
                // through poll_end and sets the final state from it.
                slot.process.kill();
                what += ": killed the wrapper";
                break;
            case EVENT_HEARTBEAT_STOP:
                slot.heartbeats = false;
                // The outcome depends on what the wrapper watches: with a client process id in its
                // init data, it does not leave for want of heartbeats while slotctl lives.
                what += args.client_pid ? ": no more heartbeats (the wrapper watches slotctl's process id)"
                                        : ": no more heartbeats; the wrapper should leave within 30 s";
                break;
        }
        display.note(what);
    }

    // Scripted events that are due, keys, and Ctrl-C.
    void take_requests() {
        // Events that fell due since the last turn go out together, in order. With times 5, 5 and
        // 9 and the clock at 6, the first two are sent and the third waits.
        while (next_event < args.events.size() && args.events[next_event].at <= t()) {
            apply(args.events[next_event].event, "scripted");
            next_event++;
        }
        // Takes the keys waiting now, until read_key returns a negative value; keys without a
        // meaning are dropped.
        for (int key; (key = read_key()) >= 0;) {
            CLIENT_EVENT event;
            if (key == '?' || key == 'h' || key == 'H') {
                display.note(KEYS_HINT);
            } else if (client_event_of_key(key, event)) {
                char source[16];
                snprintf(source, sizeof(source), "key %c", (char)key);
                apply(event, source);
            }
        }
        // The count is a running total. Two presses between two turns take it from 0 to 2, and the
        // wrapper is then killed without a quit being sent first.
        int count = interrupt_count();
        if (count == interrupts_seen) return;
        interrupts_seen = count;
        interrupted = true;
        if (count == 1) {
            apply(EVENT_QUIT, "Ctrl-C");
            display.note("slotctl: waiting for the wrapper to quit; Ctrl-C again kills it");
        } else {
            apply(EVENT_KILL, "Ctrl-C again");
        }
    }

    void take_status() {
        // Nothing reported yet: the view keeps its negative values, which show as not known.
        if (!slot.has_status) return;
        const STATUS_REPORT& s = slot.last_status;
        // The report sent at the finish counts only the wrapper's own CPU
        // time; the line keeps showing what the job used.
        bool keep_higher = view.state == RUN_FINISHING;
        if (!keep_higher || s.current_cpu_time > view.cpu_time) view.cpu_time = s.current_cpu_time;
        if (!keep_higher || s.checkpoint_cpu_time > view.checkpoint_cpu_time) {
            view.checkpoint_cpu_time = s.checkpoint_cpu_time;
        }
        if (s.has_fraction) {
            // While the state is not yet RUN_FINISHING, this saves the value shown so far. At 0.6
            // with a report of 1.0 arriving, 0.6 is saved, 1.0 is shown and the state changes
            // below, so later reports leave the 0.6 in place.
            if (view.state != RUN_FINISHING) fraction_before_finish = view.fraction_done;
            view.fraction_done = s.fraction_done;
        }
        // The small tolerance accepts a fraction that rounding left just under 1. Only a running
        // job moves on to finishing, so a suspend, quit or abort stays visible.
        if (view.state == RUN_RUNNING && view.fraction_done >= 1.0 - 1e-9) view.state = RUN_FINISHING;
    }

    // One exchange with the wrapper. The messages are logged before the view is updated from the
    // slot's last status, which stays in force on ticks that bring no new report.
    void one_tick() {
        std::vector<CHANNEL_MESSAGE> passed;
        slot.tick(client_clock_seconds(), passed);
        log_messages(passed);
        take_status();
        view.elapsed = t();
    }

    // One start, to its end. False when the wrapper could not be started.
    bool run_one_start() {
        std::string error;
        // On failure the clock has not been set for a first start, and end and markers still
        // describe the start before, if there was one.
        if (!slot.start(wrapper, args.wrapper_args, log_path, error)) {
            display.note("slotctl: " + error);
            return false;
        }
        // Set by the first start alone, so the elapsed time and the scripted events' times run on
        // through waits and restarts.
        if (began == 0) began = client_clock_seconds();
        view.state = RUN_RUNNING;
        view.start_number = slot.starts;
        JSON_RECORD r(t(), "start");
        r.add_int("start", slot.starts);
        r.add_int("pid", slot.process.pid);
        r.add_text("comm_obj_name", slot.init_data.comm_obj_name);
        r.add_int("client_pid", slot.init_data.client_pid);
        log.write(r);
        char line[256];
        snprintf(line, sizeof(line), "slotctl: started the wrapper (start %d, process %u)", slot.starts,
                 slot.process.pid);
        display.note(line);
        for (;;) {
            // Requests come before the tick, so a message queued now can go out in the same turn.
            // The end is checked after both and before the sleep, so the loop does not sleep once
            // the wrapper has gone.
            take_requests();
            one_tick();
            if (slot.poll_end(end)) break;
            display.show(view, t());
            noxta_sleep_for(keys ? KEYS_TICK_SECONDS : QUIET_TICK_SECONDS);
        }
        one_tick();  // the last status, sent just before the end
        // The link is closed only after that last tick, which still needs it. The markers are read
        // once the process has ended, so that what it wrote on its way out is seen.
        slot.end_link();
        slot.read_markers(markers);
        char meaning[512];
        describe_end(end, markers, meaning, sizeof(meaning));
        JSON_RECORD e(t(), "end");
        e.add_int("start", slot.starts);
        e.add_int("exit_code", end.exit_code);
        e.add_int("status", wrapper_status(end.exit_code));
        if (end.signalled) e.add_int("signal", end.signal);
        e.add_bool("killed", end.killed);
        e.add_text("meaning", meaning);
        e.add_bool("finish_called", markers.finish_called);
        e.add_bool("temporary_exit", markers.temporary_exit);
        log.write(e);
        // The exit status alone does not settle the kind; the markers are weighed with it, as in
        // next_start_after and at the end of slotctl_run.
        END_KIND kind = classify_end(end, markers);
        view.state = end_is_failure(kind) ? RUN_FAILED : RUN_ENDED;
        // The finish marker says the whole job is done, even when the last
        // reports were lost on a full channel.
        if (kind == END_FINISHED) view.fraction_done = 1;
        // A failed job that shows 100% goes back to the saved value, 0.6 in a job that had reached
        // 60%. This has to come before the last show.
        if (view.state == RUN_FAILED && view.fraction_done >= 1.0 - 1e-9) view.fraction_done = fraction_before_finish;
        display.show(view, t());
        // The start's last line stays on the screen, above what follows.
        display.close();
        display.note(std::string("slotctl: the wrapper ended: ") + meaning);
        return true;
    }

    // The wait before the next start; false when it was cut short (q or Ctrl-C).
    bool wait_before_start(double seconds) {
        JSON_RECORD r(t(), "wait");
        r.add_number("seconds", seconds);
        log.write(r);
        // A fixed end time, so that the time spent drawing and sleeping does not lengthen the
        // wait.
        double until = client_clock_seconds() + seconds;
        view.state = RUN_WAITING;
        // The number of the start being waited for, not of the one that ended.
        view.start_number = slot.starts + 1;
        for (;;) {
            double left = until - client_clock_seconds();
            if (left <= 0) return true;
            // Keys other than q are read and dropped, so an s pressed now does not suspend the
            // next start. Scripted events are not taken here: those that fall due during the wait
            // are sent on the first turn after the next start.
            for (int key; (key = read_key()) >= 0;) {
                if (key == 'q' || key == 'Q') {
                    display.note("slotctl: q: no more starts");
                    return false;
                }
            }
            // One Ctrl-C is enough here, as no wrapper is running that would have to quit first.
            if (interrupt_count() != interrupts_seen) {
                interrupts_seen = interrupt_count();
                interrupted = true;
                display.note("slotctl: Ctrl-C: no more starts");
                return false;
            }
            view.wait_left = left;
            view.elapsed = t();
            display.show(view, t());
            noxta_sleep_for(keys ? KEYS_TICK_SECONDS : QUIET_TICK_SECONDS);
        }
    }

    // Whether and after how long a client starts the wrapper again.
    bool next_start_after(double& delay) {
        // Comes first, so that Ctrl-C ends the run even when the wrapper left a temporary-exit
        // marker.
        if (interrupted) return false;
        END_KIND kind = classify_end(end, markers);
        if (kind == END_TEMPORARY_EXIT) {
            delay = markers.delay_readable ? markers.temporary_delay : DEFAULT_DELAY_SECONDS;
            // A negative max_delay sets no limit. A marker asking for 300 s with a limit of 20
            // gives 20; a delay of 0 makes the caller start again without waiting.
            if (args.max_delay >= 0 && delay > args.max_delay) delay = args.max_delay;
            char line[128];
            snprintf(line, sizeof(line), "slotctl: starting the wrapper again in %.0f s", delay);
            display.note(line);
            return true;
        }
        // A temporary exit is followed by a new start even without --restart; the cases below need
        // it.
        if (!args.restart) return false;
        delay = 0;
        // Killed starts do not use up the crash allowance.
        if (kind == END_KILLED) return true;
        // With the limit at 5, the first five crashes each lead to a new start and the sixth ends
        // the run.
        if (kind == END_CRASHED && crash_restarts < MAX_CRASH_RESTARTS) {
            crash_restarts++;
            return true;
        }
        return false;
    }

    // The summary's facts about the last start.
    void summarise() {
        // Gathers the facts for the printed summary, then writes the exit record to the event log.
        // Both use end and markers as the last completed start left them, so at least one start
        // must have run to its end.
        RUN_SUMMARY s;
        s.end = end;
        s.markers = markers;
        s.starts = slot.starts;
        s.elapsed = t();
        s.has_report = slot.has_status;
        s.last = slot.last_status;
        s.highest_cpu_time = slot.highest_cpu_time;
        s.highest_checkpoint_cpu_time = slot.highest_checkpoint_cpu_time;
        s.archive_name = job_output_archive(slot.dir);
        if (!s.archive_name.empty()) {
            // The job file gives a logical name; listing needs the physical file behind a possible
            // link.
            std::string archive = slot_physical_path(slot.dir, s.archive_name);
            s.archive_listed = list_archive_members(archive, s.members, s.archive_error);
            // Tells an archive that is not there from one that is there but cannot be listed: the
            // latter leaves both flags false and the reason in archive_error.
            s.archive_missing = !s.archive_listed && !path_exists(archive.c_str());
        }
        s.slot = args.slot;
        s.stderr_tail = last_lines(slot_path(slot.dir, "stderr.txt"), 10);
        s.log_tail = last_lines(log_path, 10);
        display.print_block(render_summary(s));
        // Events the run did not live to send are named, so that a script's silence is not taken
        // for success. One left over reads "1 scripted event was not sent: the run was over before
        // its time".
        if (next_event < args.events.size()) {
            char line[128];
            size_t left = args.events.size() - next_event;
            snprintf(line, sizeof(line), "slotctl: %zu scripted event%s not sent: the run was over before %s time\n",
                     left, left == 1 ? " was" : "s were", left == 1 ? "its" : "their");
            fputs(line, stdout);
        }

        char meaning[512];
        describe_end(end, markers, meaning, sizeof(meaning));
        JSON_RECORD r(t(), "exit");
        r.add_int("exit_code", end.exit_code);
        r.add_int("status", wrapper_status(end.exit_code));
        r.add_text("meaning", meaning);
        r.add_bool("finish_called", markers.finish_called);
        r.add_bool("temporary_exit", markers.temporary_exit);
        if (markers.temporary_exit && markers.delay_readable) r.add_int("temporary_exit_delay", markers.temporary_delay);
        else r.add_null("temporary_exit_delay");
        r.add_bool("lockfile_gone", !markers.lockfile_present);
        r.add_int("starts", slot.starts);
        if (slot.has_status) {
            r.add_number("cpu_time", slot.last_status.current_cpu_time);
            r.add_number("checkpoint_cpu_time", slot.last_status.checkpoint_cpu_time);
            r.add_number("highest_cpu_time", slot.highest_cpu_time);
            r.add_number("highest_checkpoint_cpu_time", slot.highest_checkpoint_cpu_time);
            if (slot.last_status.has_fraction) r.add_number("fraction_done", slot.last_status.fraction_done);
            else r.add_null("fraction_done");
        } else {
            // Without any report the same keys are written as null, so the exit record has the
            // same fields either way.
            r.add_null("cpu_time");
            r.add_null("checkpoint_cpu_time");
            r.add_null("highest_cpu_time");
            r.add_null("highest_checkpoint_cpu_time");
            r.add_null("fraction_done");
        }
        r.add_bool("interrupted", interrupted);
        log.write(r);
    }
};

// Makes the path independent of the current directory, which matters because the wrapper works in
// the slot and not where slotctl was called. The path need not exist, and links are not resolved;
// on an error it comes back unchanged.
std::string absolute_path(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

int usage_error(const std::string& text) {
    fprintf(stderr, "slotctl run: %s\n", text.c_str());
    return SLOTCTL_USAGE_ERROR;
}

}  // namespace

// Checks the arguments, sets up the log, the display and the keys, then starts the wrapper until
// no further start is due. The slot, job file and wrapper are checked before anything is written,
// so a mistake in them leaves the slot untouched. It returns the usage error, the interrupted
// status or the last wrapper's exit code.
int slotctl_run(const RUN_ARGS& args) {
    RUN run(args);
    std::error_code ec;
    // Tested before the directory check to give a more useful hint: for "work/job.xml" it suggests
    // "slotctl run work", and for a bare "job.xml", whose parent is empty, "slotctl run .".
    if (fs::is_regular_file(args.slot, ec)) {
        std::string dir = fs::path(args.slot).parent_path().string();
        return usage_error(args.slot + " is a file; run takes the slot directory that holds job.xml, as in slotctl "
                           "run " + (dir.empty() ? std::string(".") : dir));
    }
    if (!fs::is_directory(args.slot, ec)) {
        return usage_error("there is no slot directory " + args.slot +
                           "; make one that holds job.xml and the job's programs");
    }
    run.slot.dir = absolute_path(args.slot);
    if (!path_exists(slot_path(run.slot.dir, "job.xml").c_str())) {
        return usage_error(args.slot + " has no job.xml; put the job file there (examples/job.xml is one)");
    }
    run.wrapper = args.wrapper.empty() ? own_program_dir() + "/wrapper" + program_suffix() : args.wrapper;
    run.wrapper = absolute_path(run.wrapper);
    if (!is_regular_file(run.wrapper.c_str())) {
        return usage_error("no wrapper at " + run.wrapper + "; build it (bash scripts/build.sh) or name one with "
                           "--wrapper PATH");
    }
    if (!args.events_file.empty() && !run.log.open(args.events_file.c_str())) {
        return usage_error("cannot write the events file " + args.events_file);
    }
    // 0 makes the wrapper watch heartbeats instead of a process id.
    run.slot.settings.client_pid = args.client_pid ? current_process_id() : 0;
    if (!args.project_dir.empty()) run.slot.settings.project_dir = absolute_path(args.project_dir);
    run.log_path = slot_path(run.slot.dir, WRAPPER_LOG_NAME);
    // The log of this run only: what an earlier run wrote there is not ours to show.
    if (FILE* f = noxta_open_file(run.log_path.c_str(), "wb")) fclose(f);

    run.display.live = stdout_is_terminal();
    // Colour codes are switched on only when colour_allowed has agreed, since the second call is
    // skipped otherwise.
    run.display.colour = colour_allowed(run.display.live, getenv("NO_COLOR"), getenv("TERM")) &&
                         enable_colour_codes();
    // Keys are read only on a live terminal; without them the loops use the slower tick.
    run.keys = run.display.live && keys_begin();
    interrupts_begin();

    JSON_RECORD r(0, "run");
    r.add_text("slot", run.slot.dir);
    r.add_text("wrapper", run.wrapper);
    r.add_texts("args", args.wrapper_args);
    r.add_bool("client_pid", args.client_pid);
    run.log.write(r);
    if (run.keys) {
        run.display.note(KEYS_HINT);
    }

    int tasks_done = 0;
    double cpu_seconds = 0;
    // Read before the first start, while the file still shows what the earlier run left.
    if (read_wrapper_checkpoint(run.slot.dir, tasks_done, cpu_seconds)) {
        char line[256];
        snprintf(line, sizeof(line),
                 "slotctl: the slot holds the checkpoint of an earlier run (%d task%s done, CPU time %.1f s); the "
                 "wrapper goes on from there, and a fresh slot starts afresh",
                 tasks_done, tasks_done == 1 ? "" : "s", cpu_seconds);
        run.display.note(line);
    }

    // Tells a run whose first start failed from one where a later start failed: the latter still
    // gets a summary, of the last start that ran.
    bool started = false;
    for (;;) {
        if (!run.run_one_start()) break;
        started = true;
        double delay = 0;
        if (!run.next_start_after(delay)) break;
        if (delay > 0 && !run.wait_before_start(delay)) break;
    }
    // Every way out of the loop comes through here, so key reading ends before anything further is
    // printed.
    keys_end();
    if (!started) {
        run.display.close();
        return SLOTCTL_USAGE_ERROR;
    }
    run.summarise();
    if (run.interrupted) {
        // After Ctrl-C during a wait, the last end was a temporary exit, so the text says that the
        // wrapper had ended.
        END_KIND kind = classify_end(run.end, run.markers);
        printf("slotctl: stopped by Ctrl-C; %s\n",
               kind == END_KILLED ? "the wrapper was killed, and a new run goes on from its last checkpoint"
               : kind == END_LEFT ? "the wrapper quit, and a new run goes on from its checkpoint"
                                  : "the wrapper had ended");
        return INTERRUPTED_STATUS;
    }
    return run.end.exit_code;
}
