#!/usr/bin/env bash
# FFmpeg's idet, plane by plane, on a woven test clip labelled interlaced (It), before and
# after vantrel, beside FFmpeg's bwdif, for 4:2:0, 4:2:2 and 4:4:4: the number of frames of
# each plane that idet counts progressive.
#   bench/idet_planes.sh [VANTREL [OLD_VANTREL]]   (default: build/native/cli/vantrel)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
vantrel=${1:-$here/build/native/cli/vantrel}
old=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

progressive() {  # FILE PLANE -> frames idet counts progressive
  ffmpeg -nostats -i "$1" -vf "extractplanes=$2,idet" -f null - 2>&1 |
    sed -n 's/.*Multi frame detection:.*Progressive: *\([0-9]*\).*/\1/p'
}

printf '| chroma | plane | input | %svantrel | bwdif |\n' "${old:+vantrel before | }"
printf '|---|---|---|%s---|---|\n' "${old:+---|}"
for c in 420 422 444; do
  ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=60000/1001,tinterlace=interleave_top \
    -t 4 -field_order tt -f yuv4mpegpipe -pix_fmt "yuv${c}p" "$work/in.y4m"
  "$vantrel" -q "$work/in.y4m" "$work/out.y4m"
  [ -z "$old" ] || "$old" -q "$work/in.y4m" "$work/old.y4m"
  ffmpeg -v error -y -i "$work/in.y4m" -vf bwdif=mode=send_frame:deint=interlaced \
    -f yuv4mpegpipe "$work/bwdif.y4m"
  for p in y u v; do
    printf '| %s | %s | %s | %s%s | %s |\n' "4:${c:1:1}:${c:2:1}" "$p" "$(progressive "$work/in.y4m" $p)" \
      "${old:+$(progressive "$work/old.y4m" $p) | }" "$(progressive "$work/out.y4m" $p)" \
      "$(progressive "$work/bwdif.y4m" $p)"
  done
done
echo "(of 120 frames)"
