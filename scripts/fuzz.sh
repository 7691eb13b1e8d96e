#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build/fuzz and runs
# them: scripts/fuzz.sh [TARGET|all] [SECONDS]  (default: all, 5 s each).
# TARGET is a name such as init_data or fuzz_init_data. Each target starts
# from its seeds (fuzz/corpus/TARGET) and the corpus it grew before
# (build/fuzz/corpus/TARGET); an input that fails is kept in
# build/fuzz/artifacts/TARGET/ and ends the script with status 1.
# FUZZ_JOBS=N runs N processes per target (libFuzzer's -jobs and -workers);
# FUZZ_ARGS adds libFuzzer flags (such as -max_len=4096 for long runs).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
which=${1:-all}
seconds=${2:-5}
jobs=${FUZZ_JOBS:-1}
dir=$root/build/fuzz

# Configured every time (it is quick), so that changed options reach the tree.
generator=(-G Ninja)
[ -f "$dir/build.ninja" ] && generator=()
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOXTA_FUZZ=ON -DNOXTA_TESTS=OFF >/dev/null || { echo "fuzz: configure failed" >&2; exit 1; }
cmake --build "$dir" -j "${NOXTA_JOBS:-$(nproc)}" >/dev/null || {
  cmake --build "$dir" -j 1 2>&1 | tail -30 >&2; echo "fuzz: build failed" >&2; exit 1; }

targets=()
if [ "$which" = all ]; then
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
else
  targets=("fuzz_${which#fuzz_}")
fi

# Extra inputs a target must always pass: the regression fixtures.
extra_inputs() {
  case $1 in
    fuzz_init_data) echo "$root/tests/records/fixtures/findings" ;;
  esac
}

status=0
passed=0
failed=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  bin=$dir/bin/$t
  [ -x "$bin" ] || { echo "fuzz: no target $t" >&2; status=1; failed=$((failed + 1)); continue; }
  corpus=$dir/corpus/$name
  artifacts=$dir/artifacts/$name
  logs=$dir/logs/$name
  mkdir -p "$corpus" "$artifacts" "$logs"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -close_fd_mask=2
        -artifact_prefix="$artifacts/" -print_final_stats=1 ${FUZZ_ARGS:-})
  dict=$root/fuzz/dict/xml.dict
  case $name in
    regex) dict=$root/fuzz/dict/regex.dict ;;
    job_file|init_data|prefs) ;;
    *) dict= ;;
  esac
  [ -n "$dict" ] && args+=(-dict="$dict")
  dirs=("$corpus" "$root/fuzz/corpus/$name")
  for e in $(extra_inputs "$t"); do dirs+=("$e"); done
  log=$logs/run.log
  if [ "$jobs" -gt 1 ]; then
    ( cd "$logs" && "$bin" "${args[@]}" -jobs="$jobs" -workers="$jobs" "${dirs[@]}" >"$log" 2>&1 )
    rc=$?
    runs=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
           awk '{s += $1} END {print s + 0}')
    bad=$(grep -l -E 'ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|fuzz check failed' \
          "$logs"/fuzz-*.log 2>/dev/null | head -1)
    [ -n "$bad" ] && rc=1
  else
    ( cd "$logs" && "$bin" "${args[@]}" "${dirs[@]}" >"$log" 2>&1 )
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    bad=$log
  fi
  if [ $rc -ne 0 ]; then
    echo "fuzz: $name FAILED after ${runs:-?} runs; see $bad and $artifacts/" >&2
    grep -m 5 -E 'ERROR|runtime error|fuzz check failed|^first:|^second:|Test unit written' "$bad" >&2
    status=1
    failed=$((failed + 1))
  else
    echo "fuzz: $name ${runs:-?} runs in ${seconds} s (x$jobs), no finding"
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
