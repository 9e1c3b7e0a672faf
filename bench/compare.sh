#!/usr/bin/env bash
# Times vantrel against FFmpeg's deinterlacers (bwdif, yadif) on the same YUV4MPEG2 input,
# all in one run and in alternating rounds (each round runs every command once, so that a
# machine's drifting load touches all alike): on one core (taskset) with one thread each,
# on two cores (taskset -c 0,1) with vantrel's default threads (one per core it may use),
# and with each tool's default threads. Inputs: 1920x1080 interlaced test pictures, 8-bit
# 4:2:0, 8-bit 4:2:2 and 16-bit 4:4:4. Prints frames per second (the median of REPEAT
# rounds) and the ratios; then vantrel at 1, 2, 4 and 8 threads, and its start-up (a run of
# one frame). Last, a steady-state row: STEADY frames of 8-bit 4:2:0, vantrel's default
# threads against bwdif's. Given a second vantrel (another build, say the one before a
# change), it runs in the same rounds on one core and at default threads, and its rows say
# how the first compares with it.
#
#   bench/compare.sh [path/to/vantrel [path/to/other/vantrel]]
#
# Environment: FRAMES (default 120), STEADY (default 1800; 0 leaves the row out), SIZE
# (default 1920x1080), REPEAT (default 3), CORE (the core for the one-core rows, default 0),
# WORKDIR (default a fresh temporary directory, removed afterwards; the 16-bit input of 120
# frames takes about 1.5 GB, the steady-state input of 1800 frames about 5.6 GB).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
vantrel="${1:-$here/build/native/cli/vantrel}"
other="${2:-}"
frames="${FRAMES:-120}"
steady="${STEADY:-1800}"
size="${SIZE:-1920x1080}"
repeat="${REPEAT:-3}"
core="${CORE:-0}"

for tool in ffmpeg taskset bc; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 1; }
done
[ -x "$vantrel" ] || { echo "compare.sh: no vantrel at $vantrel (build it, or pass its path)" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "compare.sh: no vantrel at $other" >&2; exit 1; }

if [ -n "${WORKDIR:-}" ]; then
  work="$WORKDIR"; mkdir -p "$work"
else
  work="$(mktemp -d /tmp/vantrel-compare-XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi

# Wall-clock seconds of one run of a command, its output thrown away.
once() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

# race NAME... : runs the functions run_NAME in $repeat alternating rounds and sets
# secs[NAME] to the median of each one's seconds.
declare -A secs
race() {
  local -A all
  local name r
  for r in $(seq "$repeat"); do
    for name in "$@"; do all[$name]+="$(once "run_$name") "; done
  done
  for name in "$@"; do
    # shellcheck disable=SC2086
    secs[$name]=$(printf '%s\n' ${all[$name]} | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  done
}

ffmpeg_one() {  # input, filter: one thread everywhere, on one core
  taskset -c "$core" ffmpeg -v error -nostdin -threads 1 -i "$1" -filter_threads 1 -filter_complex_threads 1 \
    -vf "$2" -threads 1 -f yuv4mpegpipe -strict -1 -y /dev/null
}
ffmpeg_default() {  # input, filter: FFmpeg's own choice of threads
  ffmpeg -v error -nostdin -i "$1" -vf "$2" -f yuv4mpegpipe -strict -1 -y /dev/null
}
fps() { echo "scale=1; $1 / $2" | bc; }     # frames, seconds
ratio() { echo "scale=2; $2 / $1" | bc; }  # seconds of the tool, seconds of vantrel -> speed-up

row() {  # label, seconds, vantrel seconds of the same class
  printf '  %-40s %8.2f %9.1f %12s\n' "$1" "$2" "$(fps "$frames" "$2")" "$(ratio "$3" "$2")"
}

make_input() {  # pixel format, frames, file
  # A 60p test source woven into 30i: each frame holds two moments, top field first.
  ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=$size:rate=60000/1001" \
    -vf "tinterlace=mode=interleave_top,setfield=tff,format=$1" -frames:v "$2" \
    -f yuv4mpegpipe -strict -1 -y "$3"
  cat "$3" >/dev/null  # into the page cache, so every tool reads from memory
}

run_set() {  # label, pixel format
  local label="$1" pix="$2" input="$work/$2.y4m"
  make_input "$pix" "$frames" "$input"

  echo
  echo "$label: $size, $frames frames, $(head -c 200 "$input" | head -n 1)"
  printf '  %-40s %8s %9s %12s\n' "tool" "seconds" "fps" "vantrel x"
  run_v1() { taskset -c "$core" "$vantrel" --threads 1 --quiet "$input" /dev/null; }
  run_vd() { "$vantrel" --quiet "$input" /dev/null; }
  run_v2() { taskset -c 0,1 "$vantrel" --quiet "$input" /dev/null; }
  run_io() { ffmpeg_one "$input" null; }
  run_b1() { ffmpeg_one "$input" bwdif=mode=send_frame; }
  run_y1() { ffmpeg_one "$input" yadif=mode=send_frame; }
  run_bd() { ffmpeg_default "$input" bwdif=mode=send_frame; }
  run_yd() { ffmpeg_default "$input" yadif=mode=send_frame; }
  run_o1() { taskset -c "$core" "$other" --threads 1 --quiet "$input" /dev/null; }
  run_od() { "$other" --quiet "$input" /dev/null; }
  if [ -n "$other" ]; then race v1 o1 b1 vd od bd v2 io y1 yd; else race v1 b1 vd bd v2 io y1 yd; fi
  row "vantrel, one core" "${secs[v1]}" "${secs[v1]}"
  row "ffmpeg, no filter (I/O only), one core" "${secs[io]}" "${secs[v1]}"
  row "ffmpeg bwdif, one core" "${secs[b1]}" "${secs[v1]}"
  row "ffmpeg yadif, one core" "${secs[y1]}" "${secs[v1]}"
  row "vantrel, default threads ($threads)" "${secs[vd]}" "${secs[vd]}"
  printf '  %-40s %8.2f %9.1f %12s\n' "vantrel, two cores (taskset -c 0,1)" "${secs[v2]}" \
    "$(fps "$frames" "${secs[v2]}")" "$(ratio "${secs[v2]}" "${secs[v1]}") x one core"
  row "ffmpeg bwdif, default threads" "${secs[bd]}" "${secs[vd]}"
  row "ffmpeg yadif, default threads" "${secs[yd]}" "${secs[vd]}"
  if [ -n "$other" ]; then
    row "other vantrel, one core" "${secs[o1]}" "${secs[v1]}"
    row "other vantrel, default threads" "${secs[od]}" "${secs[vd]}"
  fi

  # Scaling. The picture bandwidth counts one pass over the YC48 picture (6 bytes a pixel)
  # per frame, the work's unit: the filter reads and writes the stream's samples, and its
  # pictures stay in the cache band by band.
  local w="${size%x*}" h="${size#*x}" n
  run_t1() { "$vantrel" --threads 1 --quiet "$input" /dev/null; }
  run_t2() { "$vantrel" --threads 2 --quiet "$input" /dev/null; }
  run_t4() { "$vantrel" --threads 4 --quiet "$input" /dev/null; }
  run_t8() { "$vantrel" --threads 8 --quiet "$input" /dev/null; }
  run_start() { "$vantrel" --frames 1 --quiet "$input" /dev/null; }
  race t1 t2 t4 t8 start
  for n in 1 2 4 8; do
    printf '  vantrel --threads %-3s %8.2f s %9.1f fps  %6.2f GB/s per YC48 pass\n' "$n" \
      "${secs[t$n]}" "$(fps "$frames" "${secs[t$n]}")" \
      "$(echo "scale=2; $frames * $w * $h * 6 / ${secs[t$n]} / 1000000000" | bc)"
  done
  printf '  vantrel --frames 1 (start-up)  %8.3f s\n' "${secs[start]}"
  rm -f "$input"
}

steady_row() {
  local input="$work/steady.y4m"
  make_input yuv420p "$steady" "$input"
  echo
  echo "steady state, 8-bit 4:2:0: $size, $steady frames"
  run_sv() { "$vantrel" --quiet "$input" /dev/null; }
  run_sb() { ffmpeg_default "$input" bwdif=mode=send_frame; }
  race sv sb
  printf '  %-40s %8.2f %9.1f %12s\n' "vantrel, default threads ($threads)" "${secs[sv]}" \
    "$(fps "$steady" "${secs[sv]}")" ""
  printf '  %-40s %8.2f %9.1f %12s\n' "ffmpeg bwdif, default threads" "${secs[sb]}" \
    "$(fps "$steady" "${secs[sb]}")" "$(ratio "${secs[sv]}" "${secs[sb]}")"
  rm -f "$input"
}

threads=$(nproc)
echo "vantrel: $("$vantrel" --version)   ffmpeg: $(ffmpeg -version | head -n 1 | cut -d' ' -f3)"
[ -z "$other" ] || echo "other vantrel: $other"
echo "$threads cores; load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "fps per input frame, median of $repeat alternating rounds; 'vantrel x' = vantrel's fps /"
echo "the tool's fps, one core against one core and default threads against default threads"
echo "(> 1: vantrel faster)"
run_set "8-bit 4:2:0" yuv420p
run_set "8-bit 4:2:2" yuv422p
run_set "16-bit 4:4:4" yuv444p16le
[ "$steady" -gt 0 ] && steady_row
echo
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
