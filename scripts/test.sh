#!/usr/bin/env bash
# Sets up, builds and runs every test of both targets: native, under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the win32 build under
# Wine; the release archives, built and checked (scripts/package.sh); a few
# rounds of the kill-and-restart stress of the native wrapper and of the
# Windows one under Wine; then a short smoke of every fuzz target (its seeds
# and regression inputs first), so that a crash on a known input fails the
# run. Before the suites, the relative links of the README and docs/.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" || exit 1
bash "$root/scripts/build.sh" linux asan win32 || exit 1

jobs=${NOXTA_TEST_JOBS:-$(( $(nproc) > 4 ? $(nproc) : 4 ))}
status=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "=== links of the documents ==="
bash "$root/scripts/check_links.sh" || status=1

bash "$root/scripts/wine-prefix.sh"
trap 'bash "$root/scripts/wine-prefix.sh" stop' EXIT
export WINEPREFIX=$root/build/wineprefix WINEARCH=win32 WINEDEBUG=-all

for t in linux asan win32; do
  echo
  echo "=== tests: $t ==="
  ( cd "$root/build/$t" && ctest --output-on-failure -j "$jobs" ) || status=1
done
echo
echo "=== package ==="
# The release archives from fresh trees, and their check (about a minute).
bash "$root/scripts/package.sh" || status=1
echo
echo "=== stress ==="
bash "$root/scripts/stress.sh" "${NOXTA_STRESS_ROUNDS:-6}" 6 || status=1
echo
echo "=== stress: win32 under Wine ==="
bash "$root/scripts/wine-stress.sh" "${NOXTA_WINE_STRESS_ROUNDS:-8}" 4 || status=1
echo
echo "=== fuzz smoke ==="
NOXTA_JOBS=${NOXTA_JOBS:-$jobs} bash "$root/scripts/fuzz.sh" all "${NOXTA_FUZZ_SECONDS:-3}" || status=1
exit $status
