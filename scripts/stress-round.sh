# What one round of the kill-and-restart stress makes and checks, and the
# runner of many rounds with its command line: sourced by scripts/stress.sh (the Linux wrapper)
# and scripts/wine-stress.sh (the Windows wrapper under Wine), which differ
# only in how they start and kill the wrapper.
#
# The job unpacks an input archive, runs four tasks and packs their outputs.
# A round is correct when the last start ends with 0 and the finish marker,
# every output is there and whole, the output archive passes `unzip -t` and
# holds exactly the outputs (no input, no bookkeeping), no task that the
# checkpoint had counted when the wrapper was killed ran again (each start
# of a task appends one byte to its own count file), and no process is left
# in the slot.

# Makes the job in the current directory (the slot) with the task program
# $2 copied from directory $1; each task sleeps a random part of a second.
stress_make_job() {
    local bin=$1 program=$2 i
    cp "$bin/$program" "$program" || return 1
    mkdir -p src
    printf 'alpha\n' >src/in_a.dat
    printf 'beta\n' >src/in_b.dat
    (cd src && zip -qj ../in.zip in_a.dat in_b.dat) || return 1
    rm -rf src
    {
        echo '<job_desc>'
        echo '<unzip_input><zipfilename>in.zip</zipfilename></unzip_input>'
        for i in 0 1 2 3; do
            printf '<task><application>%s</application><command_line>touch ran_%d.cnt sleep 0.%d args out_%d.dat</command_line></task>\n' \
                "$program" "$i" $((1 + RANDOM % 4)) "$i"
        done
        echo '<zip_output><zipfilename>results.zip</zipfilename><filename>\.dat$</filename></zip_output>'
        echo '</job_desc>'
    } >job.xml
}

# Sets stress_delay to a random moment for a kill, in milliseconds: half of
# them in the first $1, where the start-up steps lie close together; the
# rest in the first $2. (Not a $(...) subshell, which would draw from a
# RANDOM of its own.)
stress_pick_delay() {
    if [ $((RANDOM % 2)) -eq 0 ]; then
        stress_delay=$((RANDOM % $1))
    else
        stress_delay=$(((RANDOM * 32768 + RANDOM) % $2))
    fi
}

# Sleeps $1 milliseconds.
stress_sleep_ms() {
    sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"
}

# Starts the wrapper, "$@", in the background (its output appended to
# wrapper_log.txt) and, while a round has made fewer than eight kills, kills
# it with SIGKILL $stress_delay milliseconds later unless it has ended by
# then. True after a kill (counted in stress_kills); false once it has ended
# by itself, with its exit status in stress_rc.
stress_kills=0
stress_rc=0
stress_start_and_kill() {
    "$@" >>wrapper_log.txt 2>&1 </dev/null &
    local pid=$!
    if [ "$stress_kills" -lt 8 ]; then
        stress_sleep_ms "$stress_delay"
        if kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            stress_note_kill
            return 0
        fi
    fi
    wait "$pid"
    stress_rc=$?
    return 1
}

# After a kill: counts it, and the tasks that the checkpoint counts now may
# never run again: keeps their count files' sizes in stress_counted.
stress_counted=(-1 -1 -1 -1)
stress_note_kill() {
    stress_kills=$((stress_kills + 1))
    local n=0 i size
    [ -f wrapper_checkpoint.txt ] && read -r n _ <wrapper_checkpoint.txt
    for ((i = 0; i < n && i < 4; i++)); do
        if [ "${stress_counted[$i]}" -lt 0 ]; then
            size=0
            [ -f "ran_$i.cnt" ] && size=$(stat -c %s "ran_$i.cnt")
            stress_counted[$i]=$size
        fi
    done
}

# The processes whose current directory is the slot $1 (Wine keeps a
# Windows program's current directory as its Unix one too), ended ones
# (zombies) left out.
stress_slot_processes() {
    local d found=""
    for d in /proc/[0-9]*; do
        [ "$(readlink "$d/cwd" 2>/dev/null)" = "$1" ] || continue
        [ "$(awk '{print $3}' "$d/stat" 2>/dev/null)" = Z ] && continue
        found="$found ${d#/proc/}"
    done
    echo "$found"
}

# True for a process left in the slot that is not one of the job's although
# its current directory is the slot; the runner that knows such processes
# defines it again (they are killed and listed in set_aside.txt, not
# counted as left). By default there are none.
stress_set_aside() { false; }
stress_set_aside_what="processes"

# Checks the slot (the current directory) after the last start, which ended
# with status $1, after $2 starts and $3 kills; prints "ok" or "FAIL: why".
stress_check_slot() {
    local rc=$1 starts=$2 kills=$3 why="" i n size members
    [ "$rc" -eq 0 ] || why="$why exit status $rc;"
    [ -f noxta_finish_called ] || why="$why no finish marker;"
    [ -e in.zip ] && why="$why input archive still there;"
    [ "$(cat in_a.dat 2>/dev/null)$(cat in_b.dat 2>/dev/null)" = "alphabeta" ] || why="$why inputs not unpacked;"
    for i in 0 1 2 3; do
        # Windows programs end their lines with CR LF.
        tr -d '\r' <"out_$i.dat" 2>/dev/null | grep -qx "out_$i.dat" || why="$why out_$i.dat missing or cut;"
        size=$(stat -c %s "ran_$i.cnt" 2>/dev/null || echo 0)
        [ "$size" -ge 1 ] || why="$why task $i never ran;"
        if [ "${stress_counted[$i]}" -ge 0 ] && [ "$size" != "${stress_counted[$i]}" ]; then
            why="$why task $i ran again after the checkpoint counted it;"
        fi
    done
    read -r n _ <wrapper_checkpoint.txt 2>/dev/null
    [ "${n:-}" = 4 ] || why="$why checkpoint says ${n:-nothing};"
    if ! unzip -tq results.zip >/dev/null 2>&1; then
        why="$why results.zip missing or damaged;"
    else
        members=$(unzip -Z1 results.zip | sort | tr '\n' ' ')
        [ "$members" = "out_0.dat out_1.dat out_2.dat out_3.dat " ] || why="$why results.zip holds: $members;"
    fi
    local here left pid state pending note="" still=""
    here=$(pwd -P)
    # This shell is in the slot too.
    cd / || return
    left=$(stress_slot_processes "$here")
    if [ -n "$left" ]; then
        # Tasks run at idle priority: on a busy machine one that was killed
        # may wait a while for the CPU to end. It counts as left only if it
        # is still there 10 s later; the wait is noted either way.
        for pid in $left; do
            state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
            pending=$(awk '/^(ShdPnd|SigPnd):/ {print $2}' "/proc/$pid/status" 2>/dev/null | tr '\n' ',')
            note="$note $pid ($state, pending signals $pending) $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null);"
        done
        for ((i = 0; i < 100; i++)); do
            still=""
            for pid in $left; do
                state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
                [ -n "$state" ] && [ "$state" != Z ] && still="$still $pid"
            done
            [ -z "$still" ] && break
            sleep 0.1
        done
        local kept=""
        for pid in $still; do
            if stress_set_aside "$pid"; then
                echo "$here: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >>"$here/../set_aside.txt"
                kill -9 "$pid" 2>/dev/null
            else
                kept="$kept $pid"
            fi
        done
        if [ -n "$kept" ]; then
            why="$why processes left:$note still there 10 s later:$kept;"
        elif [ -z "$still" ]; then
            echo "$here: processes gone only after a wait:$note" >>"$here/../slow_ends.txt"
        fi
    fi
    if [ -n "$why" ]; then echo "FAIL:$why (starts $starts, kills $kills)"; else echo ok; fi
}

# Makes the work directory $3 afresh with a copy of the programs "${@:4}"
# of the build $2 in $3/bin, so that a rebuild meanwhile does not disturb
# the run; false, after a message naming the runner $1, when one is missing.
stress_prepare() {
    local name=$1 build=$2 work=$3 program
    shift 3
    for program in "$@"; do
        [ -f "$build/bin/$program" ] || { echo "$name: no $build/bin/$program; build first" >&2; return 1; }
    done
    rm -rf "$work"
    mkdir -p "$work/bin"
    for program in "$@"; do cp "$build/bin/$program" "$work/bin/" || return 1; done
}

# The command line of either runner, after it has defined run_round:
# `--round SLOT BIN SEED` (as stress_run_rounds starts a round) runs that
# round and exits; otherwise `[ROUNDS] [PARALLEL]` (20 and 4 by default)
# set stress_rounds and stress_parallel, and NOXTA_STRESS_BUILD and
# NOXTA_STRESS_DIR, or else $1 and $2, set stress_build and stress_work.
# Called as `stress_arguments DEFAULT_BUILD DEFAULT_WORK "$@"`.
stress_arguments() {
    if [ "${3:-}" = --round ]; then
        run_round "$4" "$5" "$6"
        exit 0
    fi
    stress_rounds=${3:-20}
    stress_parallel=${4:-4}
    stress_build=${NOXTA_STRESS_BUILD:-$1}
    stress_work=${NOXTA_STRESS_DIR:-$2}
}

# Runs $1 rounds, $2 at once, each as `bash SCRIPT --round SLOT BIN SEED` in
# a slot under the work directory $4 (the programs in $4/bin), where SCRIPT
# is $3; keeps failed rounds' slots. Prints a line per failed round and
# "NAME: N/M rounds correct" ($5 the name); true when all are.
stress_run_rounds() {
    local rounds=$1 parallel=$2 script=$3 work=$4 name=$5 results correct run
    results=$work/results.txt
    seq 1 "$rounds" | xargs -P "$parallel" -I{} bash -c \
        'r=$(bash "$0" --round "$1/round_$2" "$1/bin" "$(( $2 * 7919 + $$ ))" | tail -1); echo "$2 $r"; [ "${r%%:*}" = ok ] && rm -rf "$1/round_$2"' \
        "$script" "$work" {} >"$results"
    correct=$(grep -c ' ok$' "$results")
    run=$(wc -l <"$results")
    grep -v ' ok$' "$results" | sort -n | head -20 | sed "s/^/$name: round /"
    [ -f "$work/slow_ends.txt" ] && echo "$name: $(wc -l <"$work/slow_ends.txt") rounds had a killed process that took a while to end (see $work/slow_ends.txt)"
    [ -f "$work/set_aside.txt" ] && echo "$name: $(wc -l <"$work/set_aside.txt") $stress_set_aside_what set aside (see $work/set_aside.txt)"
    echo "$name: $correct/$run rounds correct"
    [ "$correct" -eq "$rounds" ] && [ "$run" -eq "$rounds" ]
}
