#!/usr/bin/env bash
# Kills the wrapper with SIGKILL at random moments and starts it again until
# its job ends, round after round, then checks what the job left:
#   scripts/stress.sh [ROUNDS] [PARALLEL]   (default: 20 rounds, 4 at once)
# The job and the checks of a round are those of scripts/stress-round.sh.
# Prints "stress: N/M rounds correct" and exits 1 unless all are.
# NOXTA_STRESS_BUILD names the build whose wrapper and test_child are used
# (default build/linux); they are copied first, so a rebuild meanwhile does
# not disturb the run. Failed rounds keep their slot in build/stress/ (or
# in NOXTA_STRESS_DIR). scripts/wine-stress.sh does the same for the
# Windows wrapper under Wine.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/stress-round.sh"

# One round in slot directory $1 with the programs of $2 and random seed
# $3; prints "ok" or "FAIL: why" as its last line.
run_round() {
    local slot=$1 bin=$2
    RANDOM=$3
    mkdir -p "$slot" && cd "$slot" || { echo "FAIL: no slot"; return; }
    stress_make_job "$bin" test_child || { echo "FAIL: cannot make the job"; return; }
    local starts=0
    while :; do
        starts=$((starts + 1))
        stress_pick_delay 300 3500
        stress_start_and_kill "$bin/wrapper" || break
    done
    stress_check_slot "$stress_rc" "$starts" "$stress_kills"
}

stress_arguments "$root/build/linux" "$root/build/stress" "$@"
stress_prepare stress "$stress_build" "$stress_work" wrapper test_child || exit 1
stress_run_rounds "$stress_rounds" "$stress_parallel" "${BASH_SOURCE[0]}" "$stress_work" stress
