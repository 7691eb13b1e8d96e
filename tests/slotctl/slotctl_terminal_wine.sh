#!/usr/bin/env bash
# slotctl.exe in a real terminal under Wine, which a test inside Wine cannot
# see: inside tmux, keys sent with send-keys, the screen read with
# capture-pane. The bar moves, in console colours (no colour code shows as
# text), s suspends, r resumes and q quits. Status 77 (skipped) without tmux.
# Usage: slotctl_terminal_wine.sh BIN_DIR (the win32 build's bin/)
set -u
bin=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "skipped: tmux is not installed (scripts/setup.sh installs it)"; exit 77; }
export WINEPREFIX=${WINEPREFIX:-$bin/../../wineprefix} WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}

slot=$(mktemp -d)
socket=noxta_wine_test_$$
cleanup() { tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$slot"; }
trap cleanup EXIT
cp "$bin/test_child.exe" "$slot/"
cat >"$slot/job.xml" <<'JOB'
<job_desc>
<task>
<application>test_child.exe</application>
<command_line>fraction frac 0.2 sleep 3 fraction frac 0.5 sleep 3 fraction frac 0.8 sleep 120</command_line>
<fraction_done_filename>frac</fraction_done_filename>
</task>
</job_desc>
JOB

screen() { tmux -L "$socket" capture-pane -p -t 0 "$@"; }
# The live line: the last screen line that begins with the bar.
live_line() { screen | grep '^\[' | tail -n 1; }
filled() { live_line | sed 's/\].*//' | tr -cd '#' | wc -c; }
fail() { echo "FAILED: $1"; echo "--- screen ---"; screen; exit 1; }
# wait_for CONDITION...: true once the condition holds, within 60 s.
wait_for() {
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}
line_has() { live_line | grep -q -- "$1"; }
screen_has() { screen | grep -q -F -- "$1"; }
more_filled_than() { [ "$(filled)" -gt "$1" ]; }

tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
  "cd '$slot' && WINEPREFIX='$WINEPREFIX' WINEARCH=win32 WINEDEBUG=-all wine '$bin/slotctl.exe' run .; echo shell: slotctl exited with \$?; sleep 600" ||
  fail "tmux did not start"

wait_for more_filled_than 0 || fail "no bar with progress"
first=$(filled)
wait_for more_filled_than "$first" || fail "the bar does not move"
line=$(live_line)
[ ${#line} -le 99 ] || fail "the live line is wider than the terminal: $line"
screen | grep -qE '\[[0-9]+m' && fail "colour codes shown as text"
screen -e | grep -q $'\x1b\[' || fail "no colours"
screen_has "slotctl: keys: s suspend, r resume, q quit, a abort, k kill" || fail "no key hint"

tmux -L "$socket" send-keys -t 0 s
wait_for line_has suspended || fail "s does not suspend"
screen_has "slotctl: suspend (key s)" || fail "no note of the key s"
tmux -L "$socket" send-keys -t 0 r
wait_for line_has running || fail "r does not resume"
tmux -L "$socket" send-keys -t 0 q
wait_for screen_has "shell: slotctl exited with" || fail "q does not end the run"
screen_has "exit        status 0 without noxta_finish_called" || fail "the wrapper did not quit"
screen_has "shell: slotctl exited with 0" || fail "slotctl's status is not the wrapper's 0"
echo "passed"
