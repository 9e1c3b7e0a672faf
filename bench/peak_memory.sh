#!/usr/bin/env bash
# The peak memory of a vantrel run: the largest resident set of its one process (the
# kernel's high-water mark, VmHWM), read while the run lasts; with GNU time installed, its
# exact maximum resident set size instead.
#
#   bench/peak_memory.sh [vantrel options] INPUT OUTPUT
#
# Environment: VANTREL (default build/native/cli/vantrel).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
vantrel="${VANTREL:-$here/build/native/cli/vantrel}"

if [ -x /usr/bin/time ]; then
  report="$(mktemp)"
  trap 'rm -f "$report"' EXIT
  status=0
  /usr/bin/time -f '%M' -o "$report" "$vantrel" --quiet "$@" || status=$?
  echo "peak memory: $(( $(tail -n 1 "$report") / 1024 )) MiB (maximum resident set)"
  exit "$status"
fi

"$vantrel" --quiet "$@" &
pid=$!
peak=0
while kill -0 "$pid" 2>/dev/null; do
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [ "${hwm:-0}" -gt "$peak" ] && peak=$hwm
  sleep 0.02
done
wait "$pid" || status=$?
echo "peak memory: $((peak / 1024)) MiB (resident high-water mark, sampled)"
exit "${status:-0}"
