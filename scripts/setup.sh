#!/usr/bin/env bash
# Installs what the targets need on a Debian 12 machine. Idempotent: it
# installs only what is missing, so a second run costs a second.
#   scripts/setup.sh          everything: both targets, the tests under Wine, the benchmarks
#   scripts/setup.sh linux    only what the Linux build and its tests need
set -euo pipefail

# The static Linux programs link libc.a and libstdc++.a (which come with g++)
# and libz.a (zlib1g-dev); scripts/package.sh uses binutils (strip, readelf,
# strings), zip and unzip, and for the Windows zip the mingw binutils and Wine.
linux_packages=(g++ cmake ninja-build googletest libgtest-dev zlib1g-dev binutils zip unzip procps tmux)
other_packages=(g++-mingw-w64-i686 libz-mingw-w64-dev libbenchmark-dev wine wine32:i386
                clang-14 libclang-rt-14-dev)

packages=("${linux_packages[@]}")
case ${1:-all} in
  linux) ;;
  all) packages+=("${other_packages[@]}") ;;
  *) echo "setup: unknown set $1 (linux or all)" >&2; exit 2 ;;
esac

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "sudo"; fi; }
SUDO=$(need_root)

if [ "${1:-all}" = all ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
