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

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" </dev/null >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
exit $status
