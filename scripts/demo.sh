#!/usr/bin/env bash
# Sets up (only what the Linux build needs), builds and runs the sample job
# of examples/ standalone (no client) in a fresh slot directory, then tells
# what happened. Everything it tells goes to standard output, the wrapper's
# log included; only the demo's own failures go to standard error.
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
echo "demo: job.xml has $(grep -c '<task>' "$slot/job.xml") tasks; running the wrapper standalone"
log=$root/build/demo-wrapper.log
start=$(date +%s%N)
( cd "$slot" && "$bin/wrapper" --nthreads 2 ) 2>"$log"
status=$?
end=$(date +%s%N)
echo "----- wrapper log (its standard error) -----"
cat "$log"
[ -f "$slot/stderr.txt" ] && cat "$slot/stderr.txt"
echo "--------------------------------------------"
ms=$(( (end - start) / 1000000 ))
printf 'demo: wrapper exit status %d after %d.%03d s\n' "$status" $((ms / 1000)) $((ms % 1000))
echo "demo: wrapper_checkpoint.txt: $(cat "$slot/wrapper_checkpoint.txt" 2>/dev/null || echo '(none)')"
if [ -f "$slot/noxta_finish_called" ]; then
  echo "demo: noxta_finish_called is present: the job finished"
else
  echo "demo: noxta_finish_called is absent: the job did not finish"
fi
for f in prepare.log compute.log prepare.out compute.out; do
  [ -f "$slot/$f" ] && { echo "demo: $f:"; sed 's/^/    /' "$slot/$f"; }
done
echo "demo: files in the slot: $(cd "$slot" && ls | tr '\n' ' ')"
exit $status
