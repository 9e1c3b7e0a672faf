#!/usr/bin/env bash
# The peak memory of a vantrel run with all its filter processes: the sum of their
# proportional set sizes (each page shared between them counted once), sampled every
# 20 ms while the run lasts.
#
#   bench/peak_memory.sh [vantrel options] INPUT OUTPUT
#
# Environment: VANTREL (default build/native/cli/vantrel).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
vantrel="${VANTREL:-$here/build/native/cli/vantrel}"

setsid "$vantrel" --quiet "$@" &
leader=$!
peak=0
while kill -0 "$leader" 2>/dev/null; do
  total=0
  for stat in /proc/[0-9]*/stat; do
    dir="${stat%/stat}"
    # The fifth field of stat is the process group; the run leads its own.
    { read -r -a fields <"$stat"; } 2>/dev/null || continue
    [ "${fields[4]:-}" = "$leader" ] || continue
    pss=$(awk '/^Pss:/ { print $2 }' "$dir/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${pss:-0}))
  done
  [ "$total" -gt "$peak" ] && peak=$total
  sleep 0.02
done
wait "$leader" || status=$?
echo "peak memory: $((peak / 1024)) MiB (sum of PSS over the tool's processes)"
exit "${status:-0}"
