#!/usr/bin/env bash
# Builds the benchmarks of bench/ (native, optimised) and runs them all, or
# the ones named: scripts/bench.sh [bench_regex_posix ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
dir=$root/build/bench
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOXTA_BENCH=ON -DNOXTA_TESTS=ON >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$root"/bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
for n in "${names[@]}"; do
  echo "=== $n ==="
  "$dir/bin/$n"
done
