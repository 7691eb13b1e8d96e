#!/usr/bin/env bash
# Builds the release archives a project deploys, from fresh build trees, and
# checks them (scripts/check_package.sh):
#   dist/noxta-wrapper-VERSION-x86_64-linux.tar.gz   static Linux programs
#   dist/noxta-wrapper-VERSION-i686-windows.zip      the mingw-w64 build
#   dist/SHA256SUMS                                  over both
# Each archive holds one folder of the same name: bin/ (wrapper, slotctl,
# sample_task), share/noxta-wrapper/examples/ (the sample job, as
# cmake --install lays it out) and the documents below. VERSION is CMake's
# project version; the programs' --version adds the commit.
# Usage: scripts/package.sh [--no-check]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=1
case ${1:-} in
  "") ;;
  --no-check) check=0 ;;
  *) echo "package: unknown option $1 (--no-check)" >&2; exit 2 ;;
esac

# The documents every archive carries, at their paths in the source tree
# (the README's links into docs/ hold in the archive too); the developer's
# documents of docs/ stay in the source tree.
documents=(README.md CHANGELOG.md docs/job-guide.md docs/slotctl.md docs/client-link.md docs/crash-reports.md docs/release.md)

jobs=${NOXTA_JOBS:-$(nproc)}
work=$root/build/package
dist=$root/dist

bash "$root/scripts/setup.sh" >/dev/null || { echo "package: setup failed" >&2; exit 1; }

if git -C "$root" rev-parse --git-dir >/dev/null 2>&1 &&
   [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "package: warning: the tree has uncommitted changes; the programs' version says 'modified'" >&2
fi

rm -rf "$work"
mkdir -p "$work" "$dist"

# The commit's time (else now) stands for every time the archives hold: the
# members' dates, and the link time that the Windows executables' headers
# carry (the linker takes SOURCE_DATE_EPOCH), so that two packagings of one
# commit in one folder give the same archives.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH=$stamp

# Configures and builds one target in a fresh tree, without the tests.
build_tree() {
  local target=$1; shift
  echo "package: building $target"
  cmake -S "$root" -B "$work/$target" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOXTA_TESTS=OFF "$@" \
    >"$work/$target.log" 2>&1 &&
  cmake --build "$work/$target" -j "$jobs" >>"$work/$target.log" 2>&1 ||
    { tail -30 "$work/$target.log" >&2; echo "package: the $target build failed ($work/$target.log)" >&2; exit 1; }
}
build_tree linux
build_tree win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/linux/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in the build tree" >&2; exit 1; }

# Installs a tree into its archive folder and adds the documents.
stage() {
  local target=$1 name=$2 strip=$3
  local dir=$work/stage/$name
  cmake --install "$work/$target" --prefix "$dir" >/dev/null
  # Debug information out, the symbol table kept: a crash report's frames
  # still name their functions.
  for program in "$dir"/bin/*; do "$strip" --strip-debug "$program"; done
  for doc in "${documents[@]}"; do
    (cd "$root" && cp -R --parents "$doc" "$dir/")
  done
  find "$dir" -exec touch -h -d "@$stamp" {} +
}

linux_name=noxta-wrapper-$version-x86_64-linux
windows_name=noxta-wrapper-$version-i686-windows
stage linux "$linux_name" strip
stage win32 "$windows_name" i686-w64-mingw32-strip

rm -f "$dist/$linux_name.tar.gz" "$dist/$windows_name.zip" "$dist/SHA256SUMS"
tar -C "$work/stage" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$linux_name" |
  gzip -9n >"$dist/$linux_name.tar.gz"
(cd "$work/stage" && find "$windows_name" | LC_ALL=C sort | zip -X -9 -q "$dist/$windows_name.zip" -@)
(cd "$dist" && sha256sum "$linux_name.tar.gz" "$windows_name.zip" >SHA256SUMS)

echo "package: $(cd "$dist" && ls -l "$linux_name.tar.gz" "$windows_name.zip" SHA256SUMS |
                awk '{printf "%s%s (%d bytes)", sep, $NF, $5; sep=", "}')"
echo "package: in $dist"
if [ $check -eq 1 ]; then
  bash "$root/scripts/check_package.sh" "$dist" "$version"
fi
