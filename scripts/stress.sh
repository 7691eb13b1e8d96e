#!/usr/bin/env bash
# Kills the wrapper with SIGKILL at random moments and starts it again until
# its job ends, round after round, then checks what the job left:
#   scripts/stress.sh [ROUNDS] [PARALLEL]   (default: 20 rounds, 4 at once)
# The job unpacks an input archive, runs four tasks and packs their outputs.
# A round is correct when the last start ends with 0 and the finish marker,
# every output is there and whole, the output archive passes `unzip -t` and
# holds exactly the outputs (no input, no bookkeeping), no task that the
# checkpoint had counted when the wrapper was killed ran again (each start
# of a task appends one byte to its own count file), and no process is left
# in the slot. Prints "stress: N/M rounds correct" and exits 1 unless all are.
# NOXTA_STRESS_BUILD names the build whose wrapper and test_child are used
# (default build/linux); they are copied first, so a rebuild meanwhile does
# not disturb the run. Failed rounds keep their slot in build/stress/ (or
# in NOXTA_STRESS_DIR).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# One round in slot directory $1 with random seed $2; prints "ok" or
# "FAIL: why" as its last line.
run_round() {
    local slot=$1 bin=$2
    RANDOM=$3
    mkdir -p "$slot/src" && cd "$slot" || { echo "FAIL: no slot"; return; }
    cp "$bin/test_child" test_child
    printf 'alpha\n' >src/in_a.dat
    printf 'beta\n' >src/in_b.dat
    (cd src && zip -qj ../in.zip in_a.dat in_b.dat) || { echo "FAIL: cannot make in.zip"; return; }
    rm -rf src
    {
        echo '<job_desc>'
        echo '<unzip_input><zipfilename>in.zip</zipfilename></unzip_input>'
        for i in 0 1 2 3; do
            printf '<task><application>test_child</application><command_line>touch ran_%d.cnt sleep 0.%d args out_%d.dat</command_line></task>\n' \
                "$i" $((1 + RANDOM % 4)) "$i"
        done
        echo '<zip_output><zipfilename>results.zip</zipfilename><filename>\.dat$</filename></zip_output>'
        echo '</job_desc>'
    } >job.xml

    local -a counted=(-1 -1 -1 -1)
    local starts=0 kills=0 rc pid delay n i size
    while :; do
        starts=$((starts + 1))
        "$bin/wrapper" >>wrapper_log.txt 2>&1 &
        pid=$!
        if [ $kills -lt 8 ]; then
            # Half of the kills come in the first 0.3 s, where the start-up
            # steps lie close together; the rest anywhere in the job.
            if [ $((RANDOM % 2)) -eq 0 ]; then delay=$((RANDOM % 300)); else delay=$((RANDOM % 3500)); fi
            sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
            if kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null; then
                wait "$pid" 2>/dev/null
                kills=$((kills + 1))
                # What the checkpoint counts now may never run again.
                n=0
                [ -f wrapper_checkpoint.txt ] && read -r n _ <wrapper_checkpoint.txt
                for ((i = 0; i < n && i < 4; i++)); do
                    if [ "${counted[$i]}" -lt 0 ]; then
                        size=0
                        [ -f "ran_$i.cnt" ] && size=$(stat -c %s "ran_$i.cnt")
                        counted[$i]=$size
                    fi
                done
                continue
            fi
        fi
        wait "$pid"
        rc=$?
        break
    done

    local why=""
    [ "$rc" -eq 0 ] || why="$why exit status $rc;"
    [ -f noxta_finish_called ] || why="$why no finish marker;"
    [ -e in.zip ] && why="$why input archive still there;"
    [ "$(cat in_a.dat 2>/dev/null)$(cat in_b.dat 2>/dev/null)" = "alphabeta" ] || why="$why inputs not unpacked;"
    for i in 0 1 2 3; do
        grep -qx "out_$i.dat" "out_$i.dat" 2>/dev/null || why="$why out_$i.dat missing or cut;"
        size=$(stat -c %s "ran_$i.cnt" 2>/dev/null || echo 0)
        [ "$size" -ge 1 ] || why="$why task $i never ran;"
        if [ "${counted[$i]}" -ge 0 ] && [ "$size" != "${counted[$i]}" ]; then
            why="$why task $i ran again after the checkpoint counted it;"
        fi
    done
    read -r n _ <wrapper_checkpoint.txt 2>/dev/null
    [ "${n:-}" = 4 ] || why="$why checkpoint says ${n:-nothing};"
    if ! unzip -tq results.zip >/dev/null 2>&1; then
        why="$why results.zip missing or damaged;"
    else
        local members
        members=$(unzip -Z1 results.zip | sort | tr '\n' ' ')
        [ "$members" = "out_0.dat out_1.dat out_2.dat out_3.dat " ] || why="$why results.zip holds: $members;"
    fi
    # A process whose current directory is the slot is one of the job's.
    local here left=""
    here=$(pwd -P)
    cd / || return
    for d in /proc/[0-9]*; do
        [ "$(readlink "$d/cwd" 2>/dev/null)" = "$here" ] && left="$left ${d#/proc/}"
    done
    if [ -n "$left" ]; then
        # Tasks run at idle priority: on a busy machine one that was killed
        # may wait a while for the CPU to end. It counts as left only if it
        # is still there 10 s later; the wait is noted either way.
        local pid state pending note=""
        for pid in $left; do
            state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
            pending=$(awk '/^(ShdPnd|SigPnd):/ {print $2}' "/proc/$pid/status" 2>/dev/null | tr '\n' ',')
            note="$note $pid ($state, pending signals $pending) $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null);"
        done
        for ((i = 0; i < 100; i++)); do
            local still=""
            for pid in $left; do [ -d "/proc/$pid" ] && still="$still $pid"; done
            [ -z "$still" ] && break
            sleep 0.1
        done
        if [ -n "$still" ]; then
            why="$why processes left:$note still there 10 s later:$still;"
        else
            echo "$slot: processes gone only after a wait:$note" >>"$slot/../slow_ends.txt"
        fi
    fi
    if [ -n "$why" ]; then echo "FAIL:$why (starts $starts, kills $kills)"; else echo ok; fi
}

if [ "${1:-}" = --round ]; then
    run_round "$2" "$3" "$4" | tail -1
    exit 0
fi

rounds=${1:-20}
parallel=${2:-4}
build=${NOXTA_STRESS_BUILD:-$root/build/linux}
work=${NOXTA_STRESS_DIR:-$root/build/stress}
for program in wrapper test_child; do
    [ -x "$build/bin/$program" ] || { echo "stress: no $build/bin/$program; build first" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work/bin"
cp "$build/bin/wrapper" "$build/bin/test_child" "$work/bin/"

results=$work/results.txt
seq 1 "$rounds" | xargs -P "$parallel" -I{} bash -c \
    'r=$(bash "$0" --round "$1/round_$2" "$1/bin" "$(( $2 * 7919 + $$ ))"); echo "$2 $r"; [ "${r%%:*}" = ok ] && rm -rf "$1/round_$2"' \
    "${BASH_SOURCE[0]}" "$work" {} >"$results"
correct=$(grep -c ' ok$' "$results")
run=$(wc -l <"$results")
grep -v ' ok$' "$results" | sort -n | head -20 | sed 's/^/stress: round /'
[ -f "$work/slow_ends.txt" ] && echo "stress: $(wc -l <"$work/slow_ends.txt") rounds had a killed process that took a while to end (see $work/slow_ends.txt)"
echo "stress: $correct/$run rounds correct"
[ "$correct" -eq "$rounds" ] && [ "$run" -eq "$rounds" ]
