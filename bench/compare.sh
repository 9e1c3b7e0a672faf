#!/usr/bin/env bash
# Times vantrel against FFmpeg's deinterlacers (bwdif, yadif) on the same YUV4MPEG2 input,
# all in one run: on one core (taskset) with one thread each, on two cores (taskset -c 0,1)
# with vantrel's default threads (one per core it may use), and with each tool's default
# threads. Inputs: 1920x1080 interlaced test pictures, 8-bit 4:2:0, 8-bit 4:2:2 and 16-bit
# 4:4:4. Prints frames per second, the best of REPEAT runs, and the ratios; then vantrel at
# 1, 2, 4 and 8 threads with the picture bandwidth it reached.
#
#   bench/compare.sh [path/to/vantrel]
#
# Environment: FRAMES (default 120), SIZE (default 1920x1080), REPEAT (default 3), CORE
# (the core for the one-core rows, default 0), WORKDIR (default a fresh temporary directory,
# removed afterwards; the 16-bit input of 120 frames takes about 1.5 GB).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
vantrel="${1:-$here/build/native/cli/vantrel}"
frames="${FRAMES:-120}"
size="${SIZE:-1920x1080}"
repeat="${REPEAT:-3}"
core="${CORE:-0}"

for tool in ffmpeg taskset bc; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 1; }
done
[ -x "$vantrel" ] || { echo "compare.sh: no vantrel at $vantrel (build it, or pass its path)" >&2; exit 1; }

if [ -n "${WORKDIR:-}" ]; then
  work="$WORKDIR"; mkdir -p "$work"
else
  work="$(mktemp -d /tmp/vantrel-compare-XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi

# The best wall-clock seconds of $repeat runs of a command, its output thrown away.
seconds() {
  local best="" start end t
  for _ in $(seq "$repeat"); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    t=$(echo "scale=3; ($end - $start) / 1000000000" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

one_core() { taskset -c "$core" "$@"; }
ffmpeg_one() {  # input, filter: one thread everywhere, on one core
  taskset -c "$core" ffmpeg -v error -nostdin -threads 1 -i "$1" -filter_threads 1 -filter_complex_threads 1 \
    -vf "$2" -threads 1 -f yuv4mpegpipe -strict -1 -y /dev/null
}
ffmpeg_default() {  # input, filter: FFmpeg's own choice of threads
  ffmpeg -v error -nostdin -i "$1" -vf "$2" -f yuv4mpegpipe -strict -1 -y /dev/null
}
fps() { echo "scale=1; $frames / $1" | bc; }
ratio() { echo "scale=2; $2 / $1" | bc; }  # seconds of the tool, seconds of vantrel -> speed-up

row() {  # label, seconds, vantrel seconds of the same class
  printf '  %-40s %8.2f %9.1f %12s\n' "$1" "$2" "$(fps "$2")" "$(ratio "$3" "$2")"
}

run_set() {  # label, pixel format, bytes per YC48 pixel pass
  local label="$1" pix="$2" input="$work/$2.y4m"
  # A 60p test source woven into 30i: each frame holds two moments, top field first.
  ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=$size:rate=60000/1001" \
    -vf "tinterlace=mode=interleave_top,setfield=tff,format=$pix" -frames:v "$frames" \
    -f yuv4mpegpipe -strict -1 -y "$input"
  cat "$input" >/dev/null  # into the page cache, so every tool reads from memory

  echo
  echo "$label: $size, $frames frames, $(head -c 200 "$input" | head -n 1)"
  printf '  %-40s %8s %9s %12s\n' "tool" "seconds" "fps" "vantrel x"
  local v1 vd
  v1=$(seconds one_core "$vantrel" --threads 1 --quiet "$input" /dev/null)
  vd=$(seconds "$vantrel" --quiet "$input" /dev/null)
  row "vantrel, one core" "$v1" "$v1"
  local v2
  v2=$(seconds taskset -c 0,1 "$vantrel" --quiet "$input" /dev/null)
  row "ffmpeg, no filter (I/O only), one core" "$(seconds ffmpeg_one "$input" null)" "$v1"
  row "ffmpeg bwdif, one core" "$(seconds ffmpeg_one "$input" bwdif=mode=send_frame)" "$v1"
  row "ffmpeg yadif, one core" "$(seconds ffmpeg_one "$input" yadif=mode=send_frame)" "$v1"
  row "vantrel, default threads ($threads)" "$vd" "$vd"
  printf '  %-40s %8.2f %9.1f %12s\n' "vantrel, two cores (taskset -c 0,1)" "$v2" "$(fps "$v2")" \
    "$(ratio "$v2" "$v1") x one core"
  row "ffmpeg bwdif, default threads" "$(seconds ffmpeg_default "$input" bwdif=mode=send_frame)" "$vd"
  row "ffmpeg yadif, default threads" "$(seconds ffmpeg_default "$input" yadif=mode=send_frame)" "$vd"

  # Scaling. The picture bandwidth counts one pass over the YC48 picture (6 bytes a pixel)
  # per frame; the filter makes several (conversion in and out, low-pass, motion, blend).
  local w="${size%x*}" h="${size#*x}" t
  for n in 1 2 4 8; do
    t=$(seconds "$vantrel" --threads "$n" --quiet "$input" /dev/null)
    printf '  vantrel --threads %-3s %8.2f s %9.1f fps  %6.2f GB/s per YC48 pass\n' "$n" "$t" \
      "$(fps "$t")" "$(echo "scale=2; $frames * $w * $h * 6 / $t / 1000000000" | bc)"
  done
  rm -f "$input"
}

threads=$(nproc)
echo "vantrel: $("$vantrel" --version)   ffmpeg: $(ffmpeg -version | head -n 1 | cut -d' ' -f3)"
echo "$threads cores; load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "fps per input frame, best of $repeat; 'vantrel x' = vantrel's fps / the tool's fps, one"
echo "core against one core and default threads against default threads (> 1: vantrel faster)"
run_set "8-bit 4:2:0" yuv420p
run_set "8-bit 4:2:2" yuv422p
run_set "16-bit 4:4:4" yuv444p16le
echo
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
