#!/usr/bin/env bash
# Builds the benchmarks of bench/ (native, optimised) and runs them all, or
# the ones named:
#   scripts/bench.sh [--setup] [--cpus N] [bench_zip ...] [-- ARGS for each benchmark]
# With --cpus N every benchmark runs pinned (taskset) to the N CPUs of this
# process that were the least busy over one second, so the engine and its
# peers get the same N cores. --setup first installs what only the
# benchmarks need (RE2, a peer of the pattern engine, and the peer programs
# pigz, zip, unzip and python3); without it nothing is installed, and a
# missing package is named. The load and the CPU and I/O pressure are
# printed before and after each benchmark, so a figure can be read beside
# what else the machine was doing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

cpus=""
setup=0
names=()
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) [ $# -ge 2 ] || { echo "bench: --cpus needs a number" >&2; exit 2; }
            cpus=$2; shift 2 ;;
    --setup) setup=1; shift ;;
    --) shift; args=("$@"); break ;;
    *) names+=("$1"); shift ;;
  esac
done
if [ -n "$cpus" ] && ! [[ $cpus =~ ^[1-9][0-9]*$ ]]; then
  echo "bench: --cpus needs a whole number above 0, not $cpus" >&2
  exit 2
fi

bench_packages=(libre2-dev libbenchmark-dev pkg-config pigz zip unzip python3 util-linux)
missing_packages() {
  local p
  for p in "${bench_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}
if [ $setup -eq 1 ]; then
  bash "$root/scripts/setup.sh"
  missing=($(missing_packages))
  if [ ${#missing[@]} -gt 0 ]; then
    SUDO=$([ "$(id -u)" -ne 0 ] && echo sudo || true)
    echo "bench: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
else
  missing=($(missing_packages))
  if [ ${#missing[@]} -gt 0 ]; then
    echo "bench: missing ${missing[*]}: run scripts/bench.sh --setup once to install them" >&2
    exit 2
  fi
fi

dir=$root/build/bench
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOXTA_BENCH=ON -DNOXTA_TESTS=ON >/dev/null
fi
cmake --build "$dir" -j "${NOXTA_JOBS:-$(nproc)}"

# The N least busy CPUs of those this process may use, as "3,7,9".
quiet_cpus() {
  local want=$1 allowed
  allowed=$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
  python3 - "$want" $allowed <<'PY'
import sys, time
want, allowed = int(sys.argv[1]), [int(c) for c in sys.argv[2:]]
if want > len(allowed):
    sys.exit("bench: --cpus %d, but this process may use only %d CPUs" % (want, len(allowed)))
def sample():
    busy = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            v = [int(x) for x in f[1:]]
            busy[int(f[0][3:])] = (sum(v) - v[3] - v[4], sum(v))
    return busy
a = sample(); time.sleep(1); b = sample()
load = {c: (b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1]) for c in allowed if c in a and c in b}
chosen = sorted(sorted(load, key=lambda c: (load[c], c))[:want])
print(",".join(map(str, chosen)))
PY
}

pin=()
if [ -n "$cpus" ]; then
  list=$(quiet_cpus "$cpus")
  echo "bench: pinned to CPUs $list (the $cpus least busy over one second)"
  pin=(taskset -c "$list")
fi

if [ ${#names[@]} -eq 0 ]; then
  for f in "$root"/bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
# One line of the machine's state: the load averages, and the share of the
# last 10 s in which some task waited for a CPU or for I/O (pressure
# stall information, where the kernel has it).
machine_state() {
  local load cpu io
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  cpu=$(sed -n 's/^some avg10=\([0-9.]*\).*/\1%/p' /proc/pressure/cpu 2>/dev/null || true)
  io=$(sed -n 's/^some avg10=\([0-9.]*\).*/\1%/p' /proc/pressure/io 2>/dev/null || true)
  echo "load ${load}; waiting for a CPU ${cpu:-unknown}, for I/O ${io:-unknown} (last 10 s)"
}

status=0
for n in "${names[@]}"; do
  echo "=== $n ==="
  echo "bench: before: $(machine_state)"
  "${pin[@]}" "$dir/bin/$n" "${args[@]}" || status=1
  echo "bench: after: $(machine_state)"
done
exit $status
