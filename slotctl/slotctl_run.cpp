// slotctl run: the client's part for one slot, from the first start of the
// wrapper to the summary.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/client_slot.h"
#include "slotctl/event_log.h"
#include "client/left_processes.h"
#include "client/log_follower.h"
#include "slotctl/run_display.h"
#include "slotctl/run_summary.h"
#include "client/slot_lock.h"
#include "slotctl/slotctl_commands.h"
#include "slotctl/terminal.h"
#include "slotctl/wrapper_account.h"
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
const char* const WRAPPER_LOG_NAME = "slotctl.log";
// The wrapper's log is looked at this often (and once more at its end).
const double LOG_READ_SECONDS = 0.25;
const char* const KEYS_HINT = "slotctl: keys: s suspend, r resume, q quit, a abort, k kill; Ctrl-C quits; ? these keys";

struct RUN {
    const RUN_ARGS& args;
    std::string wrapper;   // absolute path of the wrapper
    std::string log_path;  // the wrapper's own output
    CLIENT_SLOT slot;
    RUN_DISPLAY display;
    EVENT_LOG log;
    RUN_VIEW view;
    double began = 0;      // clock at the first start
    std::vector<bool> event_taken;  // per scripted event: sent, or acted on during a wait
    std::vector<CLIENT_EVENT> waiting_keys;  // pressed during a wait (suspend, resume): sent at the next start
    bool keys = false;
    int interrupts_seen = 0;
    bool interrupted = false;
    int crash_restarts = 0;
    WRAPPER_END end;
    SLOT_MARKERS markers;
    // The fraction shown before the last report of a start: the finish
    // reports 100% whatever the end, and a failed job shows what it reached.
    double fraction_before_finish = -1;
    // What the wrapper says it did, from its log (stderr.txt, and slotctl.log
    // before it opens that).
    WRAPPER_ACCOUNT account;
    LOG_FOLLOWER stderr_follower;
    LOG_FOLLOWER output_follower;
    double next_log_read = 0;
    int status_count_at_start = 0;
    bool unconfirmed_noted = false;
    // The wrapper's descendants just before slotctl killed it, and what
    // slotctl ended of what the wrapper left.
    std::vector<PROCESS_MARK> marked;
    std::vector<uint32_t> left_ended;
    // Why no start came after the last one although one was due ("" none).
    std::string no_more_starts;

    explicit RUN(const RUN_ARGS& a) : args(a), event_taken(a.events.size(), false) {}

    double t() const { return began > 0 ? client_clock_seconds() - began : 0; }

    void log_messages(const std::vector<CHANNEL_MESSAGE>& passed) {
        for (const CHANNEL_MESSAGE& m : passed) {
            JSON_RECORD r(t(), m.sent ? "sent" : "received");
            r.add_text("channel", m.channel);
            r.add_text("message", m.text);
            STATUS_REPORT report;
            if (!m.sent && std::string(m.channel) == "status" && parse_status_message(m.text.c_str(), report)) {
                r.add_number("current_cpu_time", report.current_cpu_time);
                r.add_number("checkpoint_cpu_time", report.checkpoint_cpu_time);
                if (report.has_fraction) r.add_number("fraction_done", report.fraction_done);
                else r.add_null("fraction_done");
            }
            log.write(r);
        }
    }

    void apply(CLIENT_EVENT event, const char* source) {
        JSON_RECORD r(t(), "action");
        r.add_text("action", client_event_name(event));
        r.add_text("source", source);
        log.write(r);
        std::string what = std::string("slotctl: ") + client_event_name(event) + " (" + source + ")";
        switch (event) {
            case EVENT_SUSPEND:
                slot.queue_control(SUSPEND_MESSAGE);
                account.ask_suspend(t());
                if (account.finishing) what += ": the wrapper finishes and has no task to suspend";
                break;
            case EVENT_RESUME:
                slot.queue_control(RESUME_MESSAGE);
                account.ask_resume(t());
                break;
            case EVENT_QUIT:
                slot.queue_control(QUIT_MESSAGE);
                account.ask_end(REQUEST_QUIT);
                break;
            case EVENT_ABORT:
                slot.queue_control(ABORT_MESSAGE);
                account.ask_end(REQUEST_ABORT);
                break;
            case EVENT_KILL:
                // Taken while the parent links still lead to the wrapper.
                mark_descendants(slot.process.pid, marked);
                slot.process.kill();
                what += ": killed the wrapper";
                break;
            case EVENT_HEARTBEAT_STOP:
                slot.heartbeats = false;
                what += args.client_pid ? ": no more heartbeats (the wrapper watches slotctl's process id)"
                                        : ": no more heartbeats; the wrapper should leave within 30 s";
                break;
        }
        display.note(what);
        show_state();
    }

    // The next key that names an event, with its source ("key s"); the
    // help key is answered here. False when no such key waits.
    bool next_key_event(CLIENT_EVENT& event, std::string& source) {
        for (int key; (key = read_key()) >= 0;) {
            if (key == '?' || key == 'h' || key == 'H') {
                display.note(KEYS_HINT);
            } else if (client_event_of_key(key, event)) {
                source = std::string("key ") + (char)key;
                return true;
            }
        }
        return false;
    }

    // Scripted events that are due, keys, and Ctrl-C.
    void take_requests() {
        for (size_t i = 0; i < args.events.size() && args.events[i].at <= t(); i++) {
            if (event_taken[i]) continue;
            event_taken[i] = true;
            apply(args.events[i].event, "scripted");
        }
        // Keys of a wait between two starts.
        for (CLIENT_EVENT event : waiting_keys) apply(event, "key during the wait");
        waiting_keys.clear();
        CLIENT_EVENT event;
        std::string source;
        while (next_key_event(event, source)) apply(event, source.c_str());
        int count = interrupt_count();
        if (count == interrupts_seen) return;
        interrupts_seen = count;
        interrupted = true;
        std::string name = interrupt_name();
        if (count == 1) {
            apply(EVENT_QUIT, name.c_str());
            display.note("slotctl: waiting for the wrapper to quit; " + name + " again kills it");
        } else {
            apply(EVENT_KILL, (name + " again").c_str());
        }
    }

    void take_status() {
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
            if (view.state != RUN_FINISHING) fraction_before_finish = view.fraction_done;
            view.fraction_done = s.fraction_done;
        }
    }

    // The state from what the wrapper said and what slotctl sent.
    void show_state() {
        bool unconfirmed = false;
        view.state = account.state(t(), slot.status_count > status_count_at_start, unconfirmed);
        view.unconfirmed = unconfirmed;
        // A report of the whole job done: the finish is near (its line may not have come yet).
        if (view.state == RUN_RUNNING && view.fraction_done >= 1.0 - 1e-9) view.state = RUN_FINISHING;
        if (unconfirmed && !unconfirmed_noted) {
            unconfirmed_noted = true;
            display.note("slotctl: the wrapper has not said that it acted on the request (an older wrapper does "
                         "not): the state shows what slotctl sent, with a ?");
        }
    }

    // The new lines of the wrapper's log: what it did, notes and warnings.
    void read_wrapper_log(bool to_the_end) {
        std::vector<std::string> lines;
        if (to_the_end) {
            output_follower.flush(lines);
            stderr_follower.flush(lines);
        } else {
            output_follower.read_new_lines(lines);
            stderr_follower.read_new_lines(lines);
        }
        for (const std::string& text : lines) {
            WRAPPER_LOG_LINE line;
            parse_wrapper_log_line(text, line);
            if (line.kind == LOG_OTHER || (line.prefixed && line.pid != account.pid)) continue;
            JSON_RECORD r(t(), "wrapper");
            r.add_text("kind", wrapper_log_kind_name(line.kind));
            r.add_text("line", line.message);
            log.write(r);
            std::string note = account.take(line);
            if (line.kind == LOG_LOCK_WAIT) {
                SLOT_LOCK_HOLDER holder;
                find_slot_lock_holder(slot.dir, holder);
                note = "slotctl: the slot's lock file is held by " + describe_lock_holder(holder) +
                       "; the wrapper waits 35 s for it, then asks to be started again later";
            }
            if (!note.empty()) display.note(note);
        }
    }

    void one_tick() {
        std::vector<CHANNEL_MESSAGE> passed;
        double now = client_clock_seconds();
        slot.tick(now, passed);
        log_messages(passed);
        take_status();
        if (now >= next_log_read) {
            read_wrapper_log(false);
            next_log_read = now + LOG_READ_SECONDS;
        }
        view.elapsed = t();
        show_state();
    }

    // After a wrapper that did not end through its exit path: what it left
    // running. The groups it listed count only when it held the slot's lock
    // (it had said it starts) and no other wrapper holds it now.
    void end_what_was_left(END_KIND kind) {
        if (kind != END_KILLED && kind != END_CRASHED) return;
        SLOT_LOCK_HOLDER holder;
        find_slot_lock_holder(slot.dir, holder);
        std::string groups_dir = account.started && !holder.held ? slot.dir : std::string();
        std::vector<uint32_t> ended = end_left_processes(groups_dir, marked);
        marked.clear();
        if (ended.empty()) return;
        std::string pids;
        for (uint32_t pid : ended) pids += (pids.empty() ? "" : ", ") + std::to_string(pid);
        JSON_RECORD r(t(), "left_ended");
        r.add_int("count", (long long)ended.size());
        r.add_text("pids", pids);
        log.write(r);
        display.note("slotctl: ended " + std::to_string(ended.size()) + " process" + (ended.size() == 1 ? "" : "es") +
                     " that the wrapper left running (" + pids + ")");
        left_ended.insert(left_ended.end(), ended.begin(), ended.end());
    }

    // Starts the wrapper once; false, after a note, when it could not be started.
    bool begin_start() {
        std::string error;
        // Only what this start writes counts.
        stderr_follower.begin_at_end(slot_path(slot.dir, WRAPPER_STDERR_NAME));
        output_follower.begin_at_end(log_path);
        if (!slot.start(wrapper, args.wrapper_args, log_path, error)) {
            display.note("slotctl: " + error);
            return false;
        }
        if (began == 0) began = client_clock_seconds();
        account.begin_start(slot.starts, slot.process.pid);
        status_count_at_start = slot.status_count;
        next_log_read = 0;
        view.state = RUN_STARTING;
        view.unconfirmed = false;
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
        return true;
    }

    // The event log's record of how a start ended.
    void log_start_end(const char* meaning) {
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
    }

    // Once the wrapper has ended: its last words, the markers, the line's
    // last state, and what it left running.
    void close_start() {
        one_tick();  // the last status, sent just before the end
        read_wrapper_log(true);
        account.end_start();
        slot.end_link();
        slot.read_markers(markers);
        char meaning[512];
        describe_end(end, markers, account.cause(), meaning, sizeof(meaning));
        log_start_end(meaning);
        END_KIND kind = classify_end(end, markers);
        view.state = end_is_failure(kind) ? RUN_FAILED : RUN_ENDED;
        view.unconfirmed = false;
        // The finish marker says the whole job is done, even when the last
        // reports were lost on a full channel.
        if (kind == END_FINISHED) view.fraction_done = 1;
        if (view.state == RUN_FAILED && view.fraction_done >= 1.0 - 1e-9) view.fraction_done = fraction_before_finish;
        display.show(view, t());
        // The start's last line stays on the screen, above what follows.
        display.close();
        display.note(std::string("slotctl: the wrapper ended: ") + meaning);
        end_what_was_left(kind);
    }

    // One start, to its end. False when the wrapper could not be started.
    bool run_one_start() {
        if (!begin_start()) return false;
        for (;;) {
            take_requests();
            one_tick();
            if (slot.poll_end(end)) break;
            display.show(view, t());
            noxta_sleep_for(keys ? KEYS_TICK_SECONDS : QUIET_TICK_SECONDS);
        }
        close_start();
        return true;
    }

    // A request while no wrapper runs: a quit or an abort means no more
    // starts (true); a kill has nothing to kill. Suspend, resume and the
    // heartbeats' stop wait for the next start.
    bool ends_the_wait(CLIENT_EVENT event, const char* source) {
        if (event != EVENT_QUIT && event != EVENT_ABORT && event != EVENT_KILL) return false;
        JSON_RECORD r(t(), "action");
        r.add_text("action", client_event_name(event));
        r.add_text("source", source);
        log.write(r);
        std::string what = std::string("slotctl: ") + client_event_name(event) + " (" + source + ")";
        if (event == EVENT_KILL) {
            display.note(what + ": no wrapper runs now");
            return false;
        }
        no_more_starts = std::string(client_event_name(event)) + " (" + source + ")";
        display.note(what + " while waiting to start the wrapper again: no more starts");
        return true;
    }

    // The wait before the next start; false when it was cut short (a quit or
    // an abort, scripted or by key, or an interrupt).
    bool wait_before_start(double seconds) {
        JSON_RECORD r(t(), "wait");
        r.add_number("seconds", seconds);
        log.write(r);
        double until = client_clock_seconds() + seconds;
        view.state = RUN_WAITING;
        view.unconfirmed = false;
        view.start_number = slot.starts + 1;
        for (;;) {
            double left = until - client_clock_seconds();
            if (left <= 0) return true;
            // Due events that a start would only carry out late: the others wait for it.
            for (size_t i = 0; i < args.events.size() && args.events[i].at <= t(); i++) {
                CLIENT_EVENT event = args.events[i].event;
                if (event_taken[i] || (event != EVENT_QUIT && event != EVENT_ABORT && event != EVENT_KILL)) continue;
                event_taken[i] = true;
                if (ends_the_wait(event, "scripted")) return false;
            }
            CLIENT_EVENT event;
            std::string source;
            while (next_key_event(event, source)) {
                if (ends_the_wait(event, source.c_str())) return false;
                if (event != EVENT_KILL) waiting_keys.push_back(event);
            }
            if (interrupt_count() != interrupts_seen) {
                interrupts_seen = interrupt_count();
                interrupted = true;
                no_more_starts = interrupt_name();
                display.note(std::string("slotctl: ") + interrupt_name() + ": no more starts");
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
        if (interrupted) return false;
        END_KIND kind = classify_end(end, markers);
        if (kind == END_TEMPORARY_EXIT && account.end_asked != REQUEST_NONE) {
            // It left before it took the request, which still holds.
            no_more_starts = std::string(end_request_name(account.end_asked)) + " sent before the wrapper left";
            display.note("slotctl: the wrapper left before it took the " + std::string(end_request_name(account.end_asked)) +
                         "; no more starts");
            return false;
        }
        if (kind == END_TEMPORARY_EXIT) {
            delay = markers.delay_readable ? markers.temporary_delay : DEFAULT_DELAY_SECONDS;
            if (args.max_delay >= 0 && delay > args.max_delay) delay = args.max_delay;
            char line[128];
            snprintf(line, sizeof(line), "slotctl: starting the wrapper again in %.0f s", delay);
            display.note(line);
            return true;
        }
        if (!args.restart) return false;
        delay = 0;
        if (kind == END_KILLED) return true;
        if (kind == END_CRASHED && crash_restarts < MAX_CRASH_RESTARTS) {
            crash_restarts++;
            return true;
        }
        return false;
    }

    // The summary's facts about the last start.
    RUN_SUMMARY summary_facts() {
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
            std::string archive = slot_physical_path(slot.dir, s.archive_name);
            s.archive_listed = list_archive_members(archive, s.members, s.archive_error);
            s.archive_missing = !s.archive_listed && !path_exists(archive.c_str());
        }
        s.slot = args.slot;
        s.stderr_tail = last_lines(slot_path(slot.dir, WRAPPER_STDERR_NAME), 10);
        s.log_tail = last_lines(log_path, 10);
        s.cause = account.cause();
        s.tasks = account.tasks;
        s.warnings = account.warnings;
        s.accounts_written = account.confirms;
        s.launches = account.launches;
        s.running_task = account.running_task;
        s.job_file_problem = account.job_file_problem;
        s.left_ended = left_ended;
        return s;
    }

    // The last status report in the event log's exit record (nulls without one).
    void add_last_report(JSON_RECORD& r) const {
        if (!slot.has_status) {
            for (const char* name : {"cpu_time", "checkpoint_cpu_time", "highest_cpu_time",
                                     "highest_checkpoint_cpu_time", "fraction_done"}) {
                r.add_null(name);
            }
            return;
        }
        r.add_number("cpu_time", slot.last_status.current_cpu_time);
        r.add_number("checkpoint_cpu_time", slot.last_status.checkpoint_cpu_time);
        r.add_number("highest_cpu_time", slot.highest_cpu_time);
        r.add_number("highest_checkpoint_cpu_time", slot.highest_checkpoint_cpu_time);
        if (slot.last_status.has_fraction) r.add_number("fraction_done", slot.last_status.fraction_done);
        else r.add_null("fraction_done");
    }

    // The event log's last record: how the run ended, as the summary tells it.
    void log_exit() {
        char meaning[512];
        END_CAUSE cause = account.cause();
        describe_end(end, markers, cause, meaning, sizeof(meaning));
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
        add_last_report(r);
        r.add_text("request", end_request_name(cause.request));
        r.add_bool("request_confirmed", cause.confirmed);
        std::vector<std::string> tasks, warnings;
        for (const TASK_ACCOUNT& a : account.tasks) tasks.push_back(a.task + ": " + task_end_text(a));
        for (const WRAPPER_WARNING& w : account.warnings) warnings.push_back(w.text);
        r.add_texts("tasks", tasks);
        r.add_texts("warnings", warnings);
        r.add_int("left_ended", (long long)left_ended.size());
        r.add_text("no_more_starts", no_more_starts);
        r.add_bool("interrupted", interrupted);
        if (interrupted) r.add_text("interrupt", interrupt_name());
        log.write(r);
    }

    // The summary, what was not done, and the event log's exit record.
    void summarise() {
        display.print_block(render_summary(summary_facts()));
        if (!no_more_starts.empty()) printf("slotctl: no more starts after %s\n", no_more_starts.c_str());
        size_t left = 0;
        for (bool taken : event_taken) left += !taken;
        if (left > 0) {
            char line[128];
            snprintf(line, sizeof(line), "slotctl: %zu scripted event%s not sent: the run was over before %s time\n",
                     left, left == 1 ? " was" : "s were", left == 1 ? "its" : "their");
            fputs(line, stdout);
        }
        log_exit();
    }
};

std::string absolute_path(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

int usage_error(const std::string& text) {
    fprintf(stderr, "slotctl run: %s\n", text.c_str());
    return SLOTCTL_USAGE_ERROR;
}

// The slot and the wrapper that a run needs, found before anything of the
// slot is touched: 0, or the usage error's status after its message.
int find_slot_and_wrapper(const RUN_ARGS& args, RUN& run) {
    std::error_code ec;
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
    // A wrapper runs there now: nothing of the slot is touched, unless asked to wait.
    SLOT_LOCK_HOLDER holder;
    find_slot_lock_holder(run.slot.dir, holder);
    if (holder.held && !args.wait_for_lock) {
        fprintf(stderr,
                "slotctl run: %s is busy: its lock file %s is held by %s. Nothing in the slot was changed. Let "
                "that run end first, or start with --wait (the wrapper then waits 35 s for the lock and asks to be "
                "started again later).\n",
                args.slot.c_str(), LOCKFILE_NAME, describe_lock_holder(holder).c_str());
        return SLOTCTL_USAGE_ERROR;
    }
    return 0;
}

// The run's event log, the settings of its starts, its own log file and the
// display: 0, or the usage error's status after its message.
int prepare_run(const RUN_ARGS& args, RUN& run) {
    if (!args.events_file.empty() && !run.log.open(args.events_file.c_str())) {
        return usage_error("cannot write the events file " + args.events_file);
    }
    run.slot.settings.client_pid = args.client_pid ? current_process_id() : 0;
    if (!args.project_dir.empty()) run.slot.settings.project_dir = absolute_path(args.project_dir);
    run.log_path = slot_path(run.slot.dir, WRAPPER_LOG_NAME);
    // The log of this run only: what an earlier run wrote there is not ours to show.
    if (FILE* f = noxta_open_file(run.log_path.c_str(), "wb")) fclose(f);

    run.display.live = stdout_is_terminal();
    run.display.colour = colour_allowed(run.display.live, getenv("NO_COLOR"), getenv("TERM")) &&
                         enable_colour_codes();
    run.keys = run.display.live && keys_begin();
    interrupts_begin();

    JSON_RECORD r(0, "run");
    r.add_text("slot", run.slot.dir);
    r.add_text("wrapper", run.wrapper);
    r.add_texts("args", args.wrapper_args);
    r.add_bool("client_pid", args.client_pid);
    run.log.write(r);
    if (run.keys) run.display.note(KEYS_HINT);
    return 0;
}

// Says so when the slot holds the checkpoint of an earlier run.
void note_earlier_checkpoint(RUN& run) {
    int tasks_done = 0;
    double cpu_seconds = 0;
    if (!read_wrapper_checkpoint(run.slot.dir, tasks_done, cpu_seconds)) return;
    char line[256];
    snprintf(line, sizeof(line),
             "slotctl: the slot holds the checkpoint of an earlier run (%d task%s done, CPU time %.1f s); the "
             "wrapper goes on from there, and a fresh slot starts afresh",
             tasks_done, tasks_done == 1 ? "" : "s", cpu_seconds);
    run.display.note(line);
}

// Starts the wrapper, and again as long as a client would. False when not
// even the first start could be made.
bool run_starts(RUN& run) {
    bool started = false;
    for (;;) {
        if (!run.run_one_start()) break;
        started = true;
        double delay = 0;
        if (!run.next_start_after(delay)) break;
        if (delay > 0 && !run.wait_before_start(delay)) break;
    }
    return started;
}

// slotctl's exit status after the summary: the wrapper's, or an
// interrupt's after a line on what became of the wrapper.
int run_exit_status(const RUN& run) {
    if (!run.interrupted) return run.end.exit_code;
    END_KIND kind = classify_end(run.end, run.markers);
    printf("slotctl: stopped by %s; %s\n", interrupt_name(),
           kind == END_KILLED ? "the wrapper was killed, and a new run goes on from its last checkpoint"
           : kind == END_LEFT ? "the wrapper quit, and a new run goes on from its checkpoint"
                              : "the wrapper had ended");
    return interrupt_exit_status();
}

}  // namespace

int slotctl_run(const RUN_ARGS& args) {
    RUN run(args);
    int retval = find_slot_and_wrapper(args, run);
    if (!retval) retval = prepare_run(args, run);
    if (retval) return retval;
    note_earlier_checkpoint(run);
    bool started = run_starts(run);
    keys_end();
    if (!started) {
        run.display.close();
        return SLOTCTL_USAGE_ERROR;
    }
    run.summarise();
    return run_exit_status(run);
}
