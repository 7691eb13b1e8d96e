#!/usr/bin/env bash
# Sets up (only what the Linux build needs), builds and runs the sample job
# of examples/ under slotctl run in a fresh slot directory, with a suspend
# after 5 seconds and a resume after 8, then tells what the tasks wrote.
# Everything it tells goes to standard output; only the demo's own failures
# go to standard error.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" linux || exit 1
bash "$root/scripts/build.sh" linux >/dev/null || { echo "demo: build failed" >&2; exit 1; }

bin=$root/build/linux/bin
slot=$root/build/demo-slot
rm -rf "$slot"
mkdir -p "$slot"
cp "$root/examples/job.xml" "$slot/job.xml"
cp "$bin/sample_task" "$slot/sample_task"

echo "demo: slot directory $slot"
echo "demo: job.xml has $(grep -c '<task>' "$slot/job.xml") tasks; running them under slotctl,"
echo "demo: suspended after 5 s and resumed after 8 s"
"$bin/slotctl" run --at 5 suspend --at 8 resume "$slot" -- --nthreads 2
status=$?
echo "demo: wrapper_checkpoint.txt: $(cat "$slot/wrapper_checkpoint.txt" 2>/dev/null || echo '(none)')"
for f in prepare.log compute.log prepare.out compute.out; do
  [ -f "$slot/$f" ] && { echo "demo: $f:"; sed 's/^/    /' "$slot/$f"; }
done
echo "demo: files in the slot: $(cd "$slot" && ls | tr '\n' ' ')"
exit $status
