#!/usr/bin/env bash
# Installs what both targets need on a Debian 12 machine. Idempotent: it
# installs only what is missing, so a second run costs a second.
set -euo pipefail

packages=(g++ cmake ninja-build googletest libgtest-dev zlib1g-dev
          g++-mingw-w64-i686 libz-mingw-w64-dev zip unzip procps
          libbenchmark-dev wine wine32:i386
          clang-14 libclang-rt-14-dev)

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "sudo"; fi; }
SUDO=$(need_root)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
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
