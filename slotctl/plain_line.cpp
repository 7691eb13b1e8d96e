/*
 * Formats a run's state as one time-stamped line and decides when the next such line is worth
 * printing. The formatter keeps nothing between calls, while the pacer remembers the last view it
 * let through.
 */
#include "slotctl/plain_line.h"

#include <cstdio>

void render_plain_line(const RUN_VIEW& view, const char* clock, char* out, size_t size) {
    char pct[16], cpu[32], ckpt[32], elapsed[32], wait[32];
    format_percent(view.fraction_done, pct, sizeof(pct));
    format_duration(view.cpu_time, cpu, sizeof(cpu));
    format_duration(view.checkpoint_cpu_time, ckpt, sizeof(ckpt));
    format_duration(view.elapsed, elapsed, sizeof(elapsed));
    if (view.state == RUN_WAITING) {
        format_duration(view.wait_left, wait, sizeof(wait));
        snprintf(out, size, "%s waiting    start %d in %s  elapsed %s", clock, view.start_number, wait, elapsed);
        return;
    }
    // The state padded to its longest text, so that the values of one start
    // stay in their columns.
    char state[64];
    run_state_text(view, state, sizeof(state));
    // The extra column is a gap after the state; later starts get nine more.
    int width = view.start_number > 1 ? STATE_TEXT_WIDTH + 1 + 9 : STATE_TEXT_WIDTH + 1;
    snprintf(out, size, "%s %-*s %6s  cpu %s  checkpoint %s  elapsed %s", clock, width, state, pct, cpu, ckpt,
             elapsed);
}

bool PLAIN_LINE_PACER::due(const RUN_VIEW& view, double now) {
    bool changed_state = !printed || view.state != last.state || view.start_number != last.start_number;
    bool changed_values = view.fraction_done != last.fraction_done || view.cpu_time != last.cpu_time ||
                          view.checkpoint_cpu_time != last.checkpoint_cpu_time;
    // After a line at 10.0, a new CPU time at 10.4 is held back. Since last is not updated, the
    // difference still counts and the line comes with the first call from 11.0 on. Elapsed time
    // alone does not make a line due.
    if (!changed_state && !(changed_values && now - last_time >= 1.0)) return false;
    printed = true;
    last_time = now;
    last = view;
    return true;
}
