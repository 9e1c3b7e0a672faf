#!/usr/bin/env bash
# Times vantrel against FFmpeg's deinterlacers (bwdif, yadif, w3fdif) on the same
# YUV4MPEG2 input, single-threaded, in one run, and prints the time per frame and the
# ratios. Inputs: 1920x1080 interlaced test pictures, 4:2:2 8-bit and 4:4:4 16-bit.
#
#   bench/compare.sh [path/to/vantrel]
#
# Environment: FRAMES (default 200), SIZE (default 1920x1080), WORKDIR (default a fresh
# temporary directory, removed afterwards; the 16-bit input alone takes about 2.5 GB).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
vantrel="${1:-$here/build/native/cli/vantrel}"
frames="${FRAMES:-200}"
size="${SIZE:-1920x1080}"

command -v ffmpeg >/dev/null || { echo "compare.sh: ffmpeg is not installed" >&2; exit 1; }
[ -x "$vantrel" ] || { echo "compare.sh: no vantrel at $vantrel (build it, or pass its path)" >&2; exit 1; }

if [ -n "${WORKDIR:-}" ]; then
  work="$WORKDIR"; mkdir -p "$work"
else
  work="$(mktemp -d /tmp/vantrel-compare-XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi

# Seconds taken by a command, its output thrown away.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

ffmpeg_filter() {  # input, filter
  ffmpeg -v error -nostdin -threads 1 -i "$1" -filter_threads 1 -filter_complex_threads 1 \
    -vf "$2" -threads 1 -f yuv4mpegpipe -strict -1 -y /dev/null
}

run_set() {  # label, pixel format
  local label="$1" pix="$2" input="$work/$2.y4m"
  # A 60p test source woven into 30i: each frame holds two moments, top field first.
  ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=$size:rate=60000/1001" \
    -vf "tinterlace=mode=interleave_top,setfield=tff,format=$pix" -frames:v "$frames" \
    -f yuv4mpegpipe -strict -1 -y "$input"
  cat "$input" >/dev/null  # into the page cache, so every tool reads from memory

  echo
  echo "$label: $size, $frames frames, $(head -c 200 "$input" | head -n 1)"
  printf '  %-34s %9s %10s %14s\n' "tool" "seconds" "ms/frame" "vantrel/tool"
  local base
  base=$(seconds "$vantrel" --threads 1 --quiet "$input" /dev/null)
  printf '  %-34s %9.2f %10.2f %14s\n' "vantrel --threads 1" "$base" \
    "$(echo "scale=3; $base * 1000 / $frames" | bc)" "1.00"
  local name filter t
  for entry in "ffmpeg, no filter (I/O only)|null" \
               "ffmpeg bwdif (send_frame)|bwdif=mode=send_frame" \
               "ffmpeg yadif (send_frame)|yadif=mode=send_frame" \
               "ffmpeg w3fdif (two frames out)|w3fdif"; do
    name="${entry%%|*}"; filter="${entry#*|}"
    t=$(seconds ffmpeg_filter "$input" "$filter")
    printf '  %-34s %9.2f %10.2f %14.2f\n' "$name" "$t" \
      "$(echo "scale=3; $t * 1000 / $frames" | bc)" "$(echo "scale=3; $base / $t" | bc)"
  done
  rm -f "$input"
}

echo "vantrel: $("$vantrel" --version)   ffmpeg: $(ffmpeg -version | head -n 1 | cut -d' ' -f3)"
echo "all single-threaded; ms/frame per input frame; vantrel/tool > 1 means vantrel is slower"
run_set "4:2:2 8-bit" yuv422p
run_set "4:4:4 16-bit" yuv444p16le
