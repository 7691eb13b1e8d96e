#!/usr/bin/env bash
# Configures and builds the given targets (default: linux asan win32) into
# build/<target>. Usage: scripts/build.sh [linux] [asan] [win32]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linux asan win32)
jobs=${NOXTA_JOBS:-$(nproc)}

for t in "${targets[@]}"; do
  dir=$root/build/$t
  case $t in
    linux) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan)  args=(-DCMAKE_BUILD_TYPE=Debug -DNOXTA_SANITIZE=ON) ;;
    win32) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw32.cmake) ;;
    *) echo "build: unknown target $t" >&2; exit 2 ;;
  esac
  # Configured every time, so that changed options reach an existing tree
  # (a tree that is up to date costs a second).
  if [ -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
  else
    cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  fi
  echo "build: $t"
  cmake --build "$dir" -j "$jobs"
done
