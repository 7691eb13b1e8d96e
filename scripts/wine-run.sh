#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's quiet 32-bit prefix.
# ctest uses it as the cross-compiling emulator of the win32 build.
#
# Wine starts its own services (winedevice.exe, ...) from whichever program
# needs them first, and they keep that program's descriptors open for as
# long as they live. The program's output therefore goes to files that are
# passed on once it has ended, so that no pipe of ctest's is ever held open.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

#
# A Windows program's own faults end it with its exception code; a status
# of 139 is the loader's own SIGSEGV, which Wine 8 meets now and then while
# a program exits, after its work is done. Such a run is made again, up to three runs in all.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  wine "$@" </dev/null >"$out" 2>"$err"
  status=$?
  [ $status -eq 139 ] || break
  echo "wine-run: wine itself ended by SIGSEGV (run $attempt of 3)" >&2
done
cat "$out"
cat "$err" >&2
exit $status
