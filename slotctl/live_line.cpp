#include "slotctl/live_line.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/strings.h"

namespace {

// A bar shorter than this is kept only when no layout leaves a longer one.
const int GOOD_BAR = 20;
const int MIN_BAR = 10;
const int MAX_BAR = 40;

const char* state_colour(RUN_STATE state) {
    switch (state) {
        case RUN_RUNNING: return "\x1b[32m";    // green
        case RUN_SUSPENDED: return "\x1b[33m";  // yellow
        case RUN_SUSPENDING: return "\x1b[33m";
        case RUN_RESUMING: return "\x1b[33m";
        case RUN_LOCK_WAIT: return "\x1b[33m";
        case RUN_WAITING: return "\x1b[33m";
        case RUN_FINISHING: return "\x1b[36m";  // cyan
        case RUN_QUITTING: return "\x1b[31m";   // red
        case RUN_ABORTING: return "\x1b[31m";
        case RUN_FAILED: return "\x1b[31m";
        default: return "";
    }
}

const char* const COLOUR_END = "\x1b[0m";

// The state, padded to the longest state text so that the bar keeps its
// length when the state changes.
void state_text(const RUN_VIEW& view, char* out, size_t size) {
    char wait[32];
    if (view.state == RUN_WAITING) {
        format_duration(view.wait_left, wait, sizeof(wait));
        snprintf(out, size, "waiting, start %d in %s", view.start_number, wait);
        return;
    }
    char state[64];
    run_state_text(view, state, sizeof(state));
    int width = view.start_number > 1 ? STATE_TEXT_WIDTH + 9 : STATE_TEXT_WIDTH;
    snprintf(out, size, "%-*s", width, state);
}

// A duration, or "-:--" before the first report: as wide as "0:00", so that
// the bar keeps its length when the first report comes.
void duration_text(double seconds, char* out, size_t size) {
    if (seconds < 0) snprintf(out, size, "-:--");
    else format_duration(seconds, out, size);
}

// The text after the bar for one layout (0 fullest .. 3 barest).
void tail_text(const RUN_VIEW& view, int layout, char* out, size_t size) {
    char pct[16], cpu[32], ckpt[32], elapsed[32], state[64];
    format_percent(view.fraction_done, pct, sizeof(pct));
    duration_text(view.cpu_time, cpu, sizeof(cpu));
    duration_text(view.checkpoint_cpu_time, ckpt, sizeof(ckpt));
    duration_text(view.elapsed, elapsed, sizeof(elapsed));
    state_text(view, state, sizeof(state));
    switch (layout) {
        case 0:
            snprintf(out, size, " %6s  cpu %s  checkpoint %s  elapsed %s  %s", pct, cpu, ckpt, elapsed, state);
            break;
        case 1:
            snprintf(out, size, " %6s  cpu %s  ckpt %s  %s  %s", pct, cpu, ckpt, elapsed, state);
            break;
        case 2:
            snprintf(out, size, " %6s  cpu %s  %s", pct, cpu, state);
            break;
        default:
            snprintf(out, size, " %s %s", pct, state);
            break;
    }
}

}  // namespace

size_t render_live_line(const RUN_VIEW& view, int width, bool colour, char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = 0;
    int columns = width - 1;
    if (columns < 1) return 0;
    // Details go before the bar does: the fullest layout that leaves a good
    // bar, else the fullest that leaves a short one.
    char tail[256];
    int bar = 0;
    bool found = false;
    for (int wanted : {GOOD_BAR, MIN_BAR}) {
        for (int layout = 0; layout < 4 && !found; layout++) {
            tail_text(view, layout, tail, sizeof(tail));
            bar = columns - 2 - (int)strlen(tail);
            found = bar >= wanted;
        }
        if (found) break;
    }
    if (!found) {
        // No room for a bar: the barest text, cut to fit.
        tail_text(view, 3, tail, sizeof(tail));
        const char* text = tail + 1;
        size_t n = strlen(text);
        if (n > (size_t)columns) n = (size_t)columns;
        if (n >= size) n = size - 1;
        memcpy(out, text, n);
        out[n] = 0;
        return n;
    }
    if (bar > MAX_BAR) bar = MAX_BAR;
    double f = view.fraction_done < 0 ? 0 : view.fraction_done > 1 ? 1 : view.fraction_done;
    int filled = (int)(f * bar + 1e-9);
    const char* on = colour ? state_colour(view.state) : "";
    const char* off = colour && on[0] ? COLOUR_END : "";

    char bar_text[MAX_BAR + 1];
    memset(bar_text, '#', (size_t)filled);
    memset(bar_text + filled, '-', (size_t)(bar - filled));
    bar_text[bar] = 0;
    char hashes[MAX_BAR + 1], dashes[MAX_BAR + 1];
    copy_truncated(hashes, bar_text, (size_t)filled + 1);
    copy_truncated(dashes, bar_text + filled, sizeof(dashes));

    // The state word is the tail's last part; colour it alone.
    char state[64];
    state_text(view, state, sizeof(state));
    size_t tail_len = strlen(tail), state_len = strlen(state);
    tail[tail_len - state_len] = 0;
    snprintf(out, size, "[%s%s%s%s]%s%s%s%s", on, hashes, off, dashes, tail, on, state, off);
    return (size_t)bar + 2 + tail_len;
}
