#!/usr/bin/env bash
# Checks the release archives of scripts/package.sh as a project would use
# them, each extracted into a fresh folder:
#   - SHA256SUMS verifies, and names both archives;
#   - each archive holds its programs, the sample job and the README, and
#     the changelog has an entry for the version;
#   - the Linux programs need no shared library (no interpreter, no NEEDED);
#     the Windows ones no DLL but the system's;
#   - --version of wrapper and slotctl (under Wine for the .exe files) and
#     the Windows version resources name the archives' version;
#   - slotctl runs the sample job from the extracted tarball, and slotctl.exe
#     from the extracted zip under Wine, each to status 0;
#   - the Linux wrapper runs a job in an empty root (chroot: the wrapper, a
#     static task program and job.xml, no library, no /proc), as root or in
#     a user namespace; skipped with the reason where neither can chroot.
# Usage: scripts/check_package.sh [DIST [VERSION]]   (default dist/, the
# version in the archives' names)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=$(cd "${1:-$root/dist}" && pwd) || exit 2
version=${2:-}

passed=0 failed=0 skipped=0
ok() { echo "check: ok: $*"; passed=$((passed + 1)); }
bad() { echo "check: FAILED: $*"; failed=$((failed + 1)); }
skip() { echo "check: skipped: $*"; skipped=$((skipped + 1)); }

if [ -z "$version" ]; then
  tarball=$(cd "$dist" && ls noxta-wrapper-*-x86_64-linux.tar.gz 2>/dev/null | head -1)
  version=${tarball#noxta-wrapper-}
  version=${version%-x86_64-linux.tar.gz}
fi
linux_name=noxta-wrapper-$version-x86_64-linux
windows_name=noxta-wrapper-$version-i686-windows
[ -n "$version" ] && [ -f "$dist/$linux_name.tar.gz" ] && [ -f "$dist/$windows_name.zip" ] ||
  { echo "check: no archives of version '$version' in $dist" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/noxta-package-check.XXXXXX")
keep=0
# A Wine server that the test command started is left to it; one started
# here is stopped here.
own_wine=1
[ "${WINEPREFIX:-}" = "$root/build/wineprefix" ] && own_wine=0
wine_ready=0
cleanup() {
  [ $keep -eq 1 ] && echo "check: kept $work" || rm -rf "$work"
  [ $wine_ready -eq 1 ] && [ $own_wine -eq 1 ] && bash "$root/scripts/wine-prefix.sh" stop
}
trap cleanup EXIT

# --- sums
if (cd "$dist" && sha256sum --quiet -c SHA256SUMS) &&
   grep -q " $linux_name.tar.gz\$" "$dist/SHA256SUMS" && grep -q " $windows_name.zip\$" "$dist/SHA256SUMS"; then
  ok "SHA256SUMS verifies both archives"
else
  bad "SHA256SUMS does not verify both archives"
fi

tar -C "$work" -xzf "$dist/$linux_name.tar.gz" || bad "the tarball does not extract"
(cd "$work" && unzip -q "$dist/$windows_name.zip") || bad "the zip does not extract"
linux=$work/$linux_name
windows=$work/$windows_name

# --- contents
for dir in "$linux" "$windows"; do
  suffix=; [ "$dir" = "$windows" ] && suffix=.exe
  missing=
  for f in bin/wrapper$suffix bin/slotctl$suffix bin/sample_task$suffix \
           share/noxta-wrapper/examples/job.xml README.md; do
    [ -f "$dir/$f" ] || missing="$missing $f"
  done
  if [ -z "$missing" ]; then ok "$(basename "$dir") holds the programs, the sample job and the README"
  else bad "$(basename "$dir") lacks$missing"; fi
done
if grep -q "^## $version " "$linux/CHANGELOG.md" 2>/dev/null; then
  ok "CHANGELOG.md has an entry for $version"
else
  bad "CHANGELOG.md has no entry for $version"
fi
if grep -q '<application>sample_task.exe</application>' "$windows/share/noxta-wrapper/examples/job.xml" &&
   grep -q '<application>sample_task</application>' "$linux/share/noxta-wrapper/examples/job.xml"; then
  ok "each sample job names its platform's program"
else
  bad "a sample job names the other platform's program"
fi

# --- no shared libraries
for program in "$linux"/bin/*; do
  name=$(basename "$program")
  needed=$(readelf -d "$program" 2>/dev/null | grep -c '(NEEDED)')
  interp=$(readelf -l "$program" 2>/dev/null | grep -c 'Requesting program interpreter')
  lddsays=$(ldd "$program" 2>&1 | tr -d '\t')
  if [ "$needed" -eq 0 ] && [ "$interp" -eq 0 ] && [[ "$lddsays" =~ (statically linked|not a dynamic executable) ]]; then
    ok "bin/$name needs no shared library"
  else
    bad "bin/$name: $needed NEEDED entries, $interp interpreters; ldd: $lddsays"
  fi
done
system_dlls='^(kernel32|user32|advapi32|msvcrt|psapi|dbghelp|ws2_32|shell32|ole32|gdi32|ntdll)\.dll$'
for program in "$windows"/bin/*.exe; do
  name=$(basename "$program")
  foreign=$(i686-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
            grep -Ev "$system_dlls" | tr '\n' ' ')
  if [ -z "$foreign" ]; then ok "bin/$name needs no DLL but the system's"
  else bad "bin/$name needs $foreign"; fi
done

# --- versions
linux_version=$("$linux/bin/wrapper" --version)
slotctl_version=$("$linux/bin/slotctl" --version)
case $linux_version in
  "wrapper $version ("*")") ok "wrapper --version names $version: $linux_version" ;;
  *) bad "wrapper --version says '$linux_version', the archive $version" ;;
esac
[ "$slotctl_version" = "slotctl ${linux_version#wrapper }" ] &&
  ok "slotctl --version names the same build" || bad "slotctl --version says '$slotctl_version'"
case $linux_version in
  *modified*) echo "check: note: built from a tree with uncommitted changes" ;;
esac
build_text=${linux_version#wrapper }
for program in "$windows"/bin/*.exe; do
  name=$(basename "$program")
  # ProductVersion of the version resource, a UTF-16 text.
  if strings -e l "$program" | grep -qxF "$build_text"; then ok "$name's version resource names $build_text"
  else bad "$name's version resource does not name $build_text"; fi
done

if command -v wine >/dev/null; then
  bash "$root/scripts/wine-prefix.sh" && wine_ready=1
fi
if [ $wine_ready -eq 1 ]; then
  export WINEPREFIX=$root/build/wineprefix WINEARCH=win32 WINEDEBUG=-all
  win_version=$(bash "$root/scripts/wine-run.sh" "$windows/bin/wrapper.exe" --version | tr -d '\r')
  [ "$win_version" = "$linux_version" ] && ok "wrapper.exe --version under Wine: $win_version" ||
    bad "wrapper.exe --version under Wine says '$win_version', the Linux one '$linux_version'"
fi

# --- the sample job from the extracted tarball, in a fresh slot
slot=$work/linux-slot
mkdir -p "$slot"
cp "$linux/share/noxta-wrapper/examples/job.xml" "$linux/bin/sample_task" "$slot/"
(cd "$work" && "$linux/bin/slotctl" run linux-slot >"$work/linux-run.txt" 2>&1)
status=$?
if [ $status -eq 0 ] && [ -f "$slot/noxta_finish_called" ] && grep -q '^2 ' "$slot/wrapper_checkpoint.txt"; then
  ok "slotctl runs the sample job from the tarball, status 0"
else
  bad "slotctl run of the sample job: status $status"; sed 's/^/    /' "$work/linux-run.txt"; keep=1
fi

# --- the sample job under Wine from the extracted zip
if [ $wine_ready -eq 1 ]; then
  slot=$work/windows-slot
  mkdir -p "$slot"
  cp "$windows/share/noxta-wrapper/examples/job.xml" "$windows/bin/sample_task.exe" "$slot/"
  (cd "$work" && bash "$root/scripts/wine-run.sh" "$windows/bin/slotctl.exe" run windows-slot \
     >"$work/windows-run.txt" 2>&1)
  status=$?
  if [ $status -eq 0 ] && [ -f "$slot/noxta_finish_called" ] && grep -q '^2 ' "$slot/wrapper_checkpoint.txt"; then
    ok "slotctl.exe runs the sample job from the zip under Wine, status 0"
  else
    bad "slotctl.exe run of the sample job under Wine: status $status"; sed 's/^/    /' "$work/windows-run.txt"; keep=1
  fi
else
  skip "the zip's slotctl.exe under Wine: no Wine here (scripts/setup.sh installs it)"
fi

# --- an empty root: the wrapper, a static task program and job.xml only
empty=$work/empty-root
mkdir -p "$empty"
cp "$linux/bin/wrapper" "$linux/bin/sample_task" "$empty/"
# The sample job, shorter: two tasks of two steps.
sed -E -e "s/prepare [0-9]+ [0-9.]+/prepare 2 0.2/" -e "s/compute [0-9]+ [0-9.]+/compute 2 0.2/" \
  "$linux/share/noxta-wrapper/examples/job.xml" >"$empty/job.xml"
how=
if [ "$(id -u)" -eq 0 ]; then
  how="chroot"
  chroot_run() { chroot "$empty" /wrapper; }
elif unshare --user --map-root-user true 2>/dev/null; then
  how="chroot in a user namespace"
  chroot_run() { unshare --user --map-root-user chroot "$empty" /wrapper; }
fi
if [ -z "$how" ]; then
  skip "the empty root: not root, and no user namespace to chroot in"
else
  chroot_run </dev/null >"$work/empty-root-run.txt" 2>&1
  status=$?
  if [ $status -eq 0 ] && [ -f "$empty/noxta_finish_called" ] && grep -q '^2 ' "$empty/wrapper_checkpoint.txt" &&
     grep -q 'compute: step 2 of 2' "$empty/compute.log"; then
    ok "the wrapper runs the sample job in an empty root ($how), status 0"
  else
    bad "the wrapper in an empty root ($how): status $status"
    sed 's/^/    /' "$work/empty-root-run.txt" "$empty/stderr.txt" 2>/dev/null
    keep=1
  fi
fi

echo "check: $passed ok, $failed failed, $skipped skipped"
[ $failed -eq 0 ]
