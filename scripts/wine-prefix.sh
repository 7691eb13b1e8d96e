#!/usr/bin/env bash
# Creates the quiet 32-bit Wine prefix in build/wineprefix once, and starts
# (or stops, with "stop") the one wineserver that the test run shares.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=$root/build/wineprefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1:-}" = stop ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi
mkdir -p "$root/build"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: creating prefix $WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
# A persistent server: each test process then starts in milliseconds. It keeps
# inherited descriptors open, so it gets none of ours.
wineserver -p </dev/null >/dev/null 2>&1 || true
# Wine's own services (services.exe, winedevice.exe, ...) start with the first
# program and live on with the server, holding that program's descriptors:
# start them here with none, or ctest would wait for a pipe that never closes.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
# The debug-message test sets the user's "CaptureMessages" only while it
# runs; a run that was killed in between leaves it set, and then every
# process of the prefix would listen for debug messages. Each run starts
# without it.
wine reg delete 'HKCU\Software\Varnholt\NOXTA Diagnostics' /v CaptureMessages /f </dev/null >/dev/null 2>&1 || true
