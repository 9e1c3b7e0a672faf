#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time: run_fuzzers.sh BUILD_DIR BAD_STREAMS SECONDS.
# The seeds are the test streams and a few good streams made here (every chroma layout, 8 and
# 16 bits, interlaced and not); the whole-run seeds get four bytes of settings in front.
# Findings are kept in BUILD_DIR/fuzz-findings; the run fails on the first one.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
build=$1 bad=$2 seconds=$3
work="$build/fuzz-work"
rm -rf "$work"
mkdir -p "$work/seeds" "$work/run-seeds" "$work/reader" "$work/run" "$build/fuzz-findings"
cp "$bad"/* "$work/seeds/"

# A stream of `frames` frames of `bytes` bytes each, with varied sample values.
good() {
  local name=$1 header=$2 bytes=$3 frames=$4
  {
    printf '%s\n' "$header"
    for ((n = 0; n < frames; n++)); do
      printf 'FRAME\n'
      seq $((n * 7 + 1)) $((n * 7 + bytes)) | tr -d '\n' | head -c "$bytes"
    done
  } >"$work/seeds/$name"
}
good c420.y4m "YUV4MPEG2 W8 H4 F25:1 It A1:1 C420jpeg" 48 3
good c422.y4m "YUV4MPEG2 W6 H6 Ib C422" 72 3
good c444.y4m "YUV4MPEG2 W4 H5 Ip C444" 60 2
good c420p16.y4m "YUV4MPEG2 W4 H4 C420p16 XCOLORRANGE=LIMITED" 48 3
good c444p10.y4m "YUV4MPEG2 W3 H2 C444p10" 36 4

settings=(0000 0f18 a924 6533 1208)
i=0
for seed in "$work"/seeds/*; do
  printf "\\x${settings[i % 5]:0:2}\\x${settings[i % 5]:2:2}\\x$((i % 4))0\\x0$((i % 8))" \
    >"$work/run-seeds/$(basename "$seed")"
  cat "$seed" >>"$work/run-seeds/$(basename "$seed")"
  i=$((i + 1))
done

run() {
  local fuzzer=$1 corpus=$2 seeds=$3
  log "$fuzzer for $seconds s"
  "$build/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/fuzz-findings/$fuzzer-" -print_final_stats=1 \
    "$corpus" "$seeds" 2>"$work/$fuzzer.log" || {
    tail -n 60 "$work/$fuzzer.log"
    die "$fuzzer found a fault; its input is in $build/fuzz-findings"
  }
  grep -E '^(stat::number_of_executed_units|Done )' "$work/$fuzzer.log" || true
}
run stream_reader_fuzzer "$work/reader" "$work/seeds"
run whole_run_fuzzer "$work/run" "$work/run-seeds"
mkdir -p "$work/threaded" "$work/file"
run threaded_run_fuzzer "$work/threaded" "$work/run-seeds"
run file_output_fuzzer "$work/file" "$work/run-seeds"
