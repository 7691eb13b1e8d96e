#!/usr/bin/env bash
# The kill-and-restart stress of scripts/stress.sh for the Windows wrapper
# under Wine:
#   scripts/wine-stress.sh [ROUNDS] [PARALLEL]   (default: 20 rounds, 4 at once)
# Each start of the wrapper is ended at a random moment (up to eight times a
# round) in one of two ways, chosen at random: its Wine process is killed
# with SIGKILL, or another Windows process (end_after.exe) ends it with
# TerminateProcess. It is started again until its job ends; the job and the
# checks are those of scripts/stress-round.sh. Prints "wine stress: N/M
# rounds correct" and exits 1 unless all are.
# NOXTA_STRESS_BUILD names the build whose wrapper.exe, test_child.exe and
# end_after.exe are used (default build/win32); they are copied first.
# Failed rounds keep their slot in build/wine-stress/ (or NOXTA_STRESS_DIR).
# It runs in the prefix of scripts/wine-prefix.sh (or WINEPREFIX), whose
# server it starts when none runs; `scripts/wine-prefix.sh stop` ends it.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/stress-round.sh"
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# A Windows process ended before its Unix process has finished Wine's own
# start-up can stay blocked there for good: a task whose wrapper was killed
# inside CreateProcess (its job ends it at once), or the console host that
# a console task starts for itself, when the task's job ends at that
# moment. It runs no Windows code, holds no Windows handle of the slot and
# is in no Windows process list, so neither the wrapper nor a restart can
# end it; its command line is still the Wine loader's.
stress_set_aside() {
    local first
    first=$(tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | head -1)
    case ${first##*/} in
        wine | wine64 | wine-preloader | wine64-preloader) true ;;
        *) false ;;
    esac
}
stress_set_aside_what="processes stuck in Wine's own start-up"

# One round in slot directory $1 with the programs of $2 and random seed
# $3; prints "ok" or "FAIL: why" as its last line. The Windows name of $2
# is in $2/windows_name.txt.
run_round() {
    local slot=$1 bin=$2 win_bin
    RANDOM=$3
    read -r win_bin <"$bin/windows_name.txt"
    mkdir -p "$slot" && cd "$slot" || { echo "FAIL: no slot"; return; }
    stress_make_job "$bin" test_child.exe || { echo "FAIL: cannot make the job"; return; }
    local starts=0 ended
    while :; do
        starts=$((starts + 1))
        # A Wine process takes a tenth of a second or more to start: the
        # moments spread a little further than on Linux.
        stress_pick_delay 600 4000
        if [ "$stress_kills" -lt 8 ] && [ $((RANDOM % 2)) -eq 0 ]; then
            wine "$win_bin\\end_after.exe" "$stress_delay" wrapper_log.txt "$win_bin\\wrapper.exe" \
                >end_after.txt 2>>wrapper_log.txt </dev/null
            read -r ended stress_rc < <(tr -d '\r' <end_after.txt)
            case $ended in
                terminated) stress_note_kill; continue ;;
                exit) break ;;
                *) echo "FAIL: end_after said: $(cat end_after.txt) (starts $starts, kills $stress_kills)"; return ;;
            esac
        fi
        stress_start_and_kill wine "$win_bin\\wrapper.exe" || break
    done
    rm -f end_after.txt
    stress_check_slot "$stress_rc" "$starts" "$stress_kills"
}

stress_arguments "$root/build/win32" "$root/build/wine-stress" "$@"
command -v wine >/dev/null || { echo "wine stress: no wine; run scripts/setup.sh" >&2; exit 1; }
stress_prepare "wine stress" "$stress_build" "$stress_work" wrapper.exe test_child.exe end_after.exe || exit 1
[ "$WINEPREFIX" = "$root/build/wineprefix" ] && bash "$root/scripts/wine-prefix.sh"
winepath -w "$stress_work/bin" >"$stress_work/bin/windows_name.txt" 2>/dev/null </dev/null
[ -s "$stress_work/bin/windows_name.txt" ] || { echo "wine stress: winepath failed" >&2; exit 1; }
stress_run_rounds "$stress_rounds" "$stress_parallel" "${BASH_SOURCE[0]}" "$stress_work" "wine stress"
