#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's quiet 32-bit prefix.
# ctest uses it as the cross-compiling emulator of the win32 build.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
