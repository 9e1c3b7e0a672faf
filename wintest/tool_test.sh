#!/usr/bin/env bash
# vantrel.exe under wine64 beside the Linux tool: on the same streams and settings the two
# write the same bytes (at 1 and 8 threads) and the same messages and exit statuses; input is
# never destroyed, an existing output is kept when the first frame is bad, a cut stream leaves
# whole frames; Japanese names for input, output and preview; pipes in and out through cmd;
# names Windows gives to devices (CON, con.y4m, COM1, PRN) refused as input and output, NUL
# taken as an output that discards.
#   wintest/tool_test.sh WINE VANTREL_EXE LINUX_VANTREL
# Ends with "N passed, N failed"; exit status 0 when nothing failed.
set -uo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

wine=${1:?usage: tool_test.sh WINE VANTREL_EXE LINUX_VANTREL}
exe=$(realpath "${2:?}")
linux=$(realpath "${3:?}")
# Wine turns the command line into UTF-16 from the locale's encoding: UTF-8, for the names.
export LC_ALL=C.UTF-8

work=$(mktemp -d /tmp/vantrel-exe-test.XXXXXX)
trap 'umount "$work/full" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
skipped=0
pass() { passed=$((passed + 1)); echo "[PASS] $1"; }
fail() { failed=$((failed + 1)); echo "[FAIL] $1: $2"; }

# A run under Wine that takes over two minutes is taken as hung.
limit=120
# win ARGS...: the exe under wine in this folder, stdin from /dev/null unless redirected by
# the caller.
win() { wine_run "$limit" "$exe" "$@"; }
# Messages with Windows line ends read as Linux ones; the exe's own name as the Linux tool's.
plain() { tr -d '\r' <"$1"; }

# A YUV4MPEG2 stream of noise: stream NAME HEADER_FIELDS FRAME_BYTES FRAMES
stream() {
  local name=$1 fields=$2 bytes=$3 frames=$4 i
  {
    printf 'YUV4MPEG2 %s\n' "$fields"
    for ((i = 0; i < frames; i++)); do
      printf 'FRAME\n'
      head -c "$bytes" /dev/urandom
    done
  } >"$name"
}

stream s420.y4m "W720 H480 F30000:1001 It A10:11 C420jpeg" $((720 * 480 * 3 / 2)) 8
stream s422.y4m "W98 H61 F25:1 Ib C422p10 XCOLORRANGE=LIMITED" $((98 * 61 * 2 * 2)) 5
stream s444.y4m "W33 H7 F50:1 It C444p16" $((33 * 7 * 3 * 2)) 4
whole=$((720 * 480 * 3 / 2 + 6))  # a frame of s420.y4m with its FRAME line
header=$(head -1 s420.y4m | wc -c)

# 1. The same bytes as the Linux tool, for every format and a spread of settings, chunks
#    (--range seeks in the file) and frame kinds included, at one thread and at eight.
settings=("" "--next-frame --max --taps 7" "--motion 0" "--show-motion --top 3 --bottom 5 --motion 1"
          "--no-simd --next-frame" "--range 2:3 --next-frame" "--context 2:1 --interlaced no"
          "--only-interlaced --interlaced no")
for input in s420.y4m s422.y4m s444.y4m; do
  for s in "${settings[@]}"; do
    # shellcheck disable=SC2086
    "$linux" -q $s "$input" linux.y4m 2>linux.err
    for threads in 1 8; do
      label="same bytes as Linux: $input ${s:-(defaults)} --threads $threads"
      rm -f win.y4m
      # shellcheck disable=SC2086
      if ! win -q $s --threads "$threads" "$input" win.y4m 2>win.err; then
        fail "$label" "exit status $? ($(plain win.err | head -c 300))"
      elif ! cmp -s linux.y4m win.y4m; then
        fail "$label" "the outputs differ"
      else
        pass "$label"
      fi
    done
  done
done

# 2. Exit statuses and messages: each case runs on both systems in a fresh folder that the
#    set-up fills, and must give the same status, the same messages and leave the same files;
#    a case that means something on Windows alone (names that differ only in case) runs there.
#    name @ set-up (bash) @ arguments @ expected status @ a piece of the message @ check (bash)
#    @ "both" or "windows"
cases=(
  "no arguments@:@@2@Usage: vantrel@:@both"
  "an option out of range@:@--motion 300 a b@2@--motion takes a whole number from 0 to 256@:@both"
  "a missing input@:@nosuch.y4m out.y4m@1@cannot open nosuch.y4m: No such file or directory@[ ! -e out.y4m ]@both"
  "a folder as input@mkdir d@d out.y4m@1@it is a directory@[ ! -e out.y4m ]@both"
  "a folder as output@mkdir d; cp ../s420.y4m in.y4m@in.y4m d@3@it is a directory@cmp -s in.y4m ../s420.y4m@both"
  "a stream from PowerShell@printf 'YUV4MPEG2 W8 H8\n' | iconv -t UTF-16 >in.y4m@in.y4m out.y4m@1@run the command in cmd@[ ! -e out.y4m ]@both"
  "an FFmpeg stream converted to CR LF@printf 'YUV4MPEG2 W8 H8 F25:1 Ip A0:0 C420jpeg XYSCSS=420JPEG\r\nFRAME\r\n' >in.y4m; head -c 96 /dev/zero >>in.y4m@in.y4m out.y4m@1@hint: the header line ends in CR LF@[ ! -e out.y4m ]@both"
  "the input named as the output@cp ../s420.y4m in.y4m@in.y4m in.y4m@3@is the input file@cmp -s in.y4m ../s420.y4m@both"
  "the input by another spelling@mkdir d; cp ../s420.y4m in.y4m@in.y4m d\\..\\in.y4m@3@is the input file@cmp -s in.y4m ../s420.y4m@windows"
  "the input as the output in capitals@cp ../s420.y4m in.y4m@in.y4m IN.Y4M@3@is the input file@cmp -s in.y4m ../s420.y4m && [ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an existing output kept on a bad first frame@head -c $((header + whole - 9)) ../s420.y4m >in.y4m; printf keep >out.y4m@in.y4m out.y4m@1@frame 0 is truncated@[ \"\$(cat out.y4m)\" = keep ] && [ \$(ls -A | wc -l) -eq 2 ]@both"
  "an output named CON@cp ../s420.y4m in.y4m@in.y4m CON@3@will not write binary data to the console CON@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an output named CONOUT\$@cp ../s420.y4m in.y4m@in.y4m CONOUT\$@3@will not write binary data to the console CONOUT\$@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an output named con.y4m@cp ../s420.y4m in.y4m@in.y4m con.y4m@3@will not write binary data to the console con.y4m@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "a preview named con.png@cp ../s420.y4m in.y4m@--preview 1:con.png in.y4m out.y4m@3@will not write binary data to the console the preview con.png@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an input named CON@:@CON out.y4m@1@will not read video from the console CON; pipe a stream in@[ \$(ls -A | wc -l) -eq 0 ]@windows"
  "an input named con.y4m in a folder@mkdir d@d\\con.y4m out.y4m@1@will not read video from the console d\\con.y4m (Windows keeps the name for the console)@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an input named CONIN\$@:@CONIN\$ out.y4m@1@will not read video from the console CONIN\$@[ \$(ls -A | wc -l) -eq 0 ]@windows"
  "an input named \\\\.\\CON@:@\\\\.\\CON out.y4m@1@will not read video from the console \\\\.\\CON@[ \$(ls -A | wc -l) -eq 0 ]@windows"
  "an input named NUL@:@NUL out.y4m@1@cannot read NUL: it is the null device, which holds no video@[ \$(ls -A | wc -l) -eq 0 ]@windows"
  "an input named COM1@:@COM1 out.y4m@1@will not read video from COM1: it is the serial port COM1, a device@[ \$(ls -A | wc -l) -eq 0 ]@windows"
  "an input named lpt2.y4m.@:@lpt2.y4m. out.y4m@1@Windows keeps the name for the parallel port LPT2@[ \$(ls -A | wc -l) -eq 0 ]@windows"
  "an output named PRN@cp ../s420.y4m in.y4m@in.y4m PRN@3@will not write video to PRN: it is the printer port PRN, a device, not a file@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an output named LPT1@cp ../s420.y4m in.y4m@in.y4m LPT1@3@it is the parallel port LPT1, a device@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an output named COM1@cp ../s420.y4m in.y4m@in.y4m COM1@3@it is the serial port COM1, a device@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an output named aux.y4m@cp ../s420.y4m in.y4m@in.y4m aux.y4m@3@will not write video to aux.y4m: Windows keeps the name for the auxiliary port AUX@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "an output named \\\\.\\COM10@cp ../s420.y4m in.y4m@in.y4m \\\\.\\COM10@3@it is the serial port COM10, a device@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "a preview named com1.png@cp ../s420.y4m in.y4m@--preview 1:com1.png in.y4m out.y4m@3@will not write video to the preview com1.png@[ \$(ls -A | wc -l) -eq 1 ]@windows"
  "NUL as the output, as /dev/null is@cp ../s420.y4m in.y4m@-q in.y4m NUL@0@@[ \$(ls -A | wc -l) -eq 1 ] && [ ! -s ../err-win ]@windows"
  "/? as help@:@/?@0@@grep -q '^Usage: vantrel' ../out-win && tr -d '\\r' <../out-win | tail -1 | grep -qx 'More in vantrel_readme_en.txt and vantrel_readme_ja.txt beside vantrel.exe.'@windows"
  "the demonstration's paths in one style@:@--demo dd@0@wrote dd\\input.y4m, dd\\output.y4m and dd\\before_after.png@[ -s dd/output.y4m ]@windows"
  "whole frames after a cut stream@head -c $((header + 3 * whole + 1000)) ../s420.y4m >in.y4m@in.y4m out.y4m@1@frame 3 is truncated@[ \$(stat -c %s out.y4m) -eq \$((header + 3 * whole)) ] && [ \$(ls -A | wc -l) -eq 2 ]@both"
)
for row in "${cases[@]}"; do
  IFS='@' read -r name setup args want piece check systems <<<"$row"
  sides=(win)
  [ "$systems" = both ] && sides=(linux win)
  for side in "${sides[@]}"; do
    rm -rf "case-$side" && mkdir "case-$side"
    (cd "case-$side" && eval "$setup") >/dev/null 2>&1
    # shellcheck disable=SC2086
    if [ "$side" = linux ]; then
      (cd "case-$side" && "$linux" $args >../out-$side 2>../err-$side </dev/null)
    else
      (cd "case-$side" && win $args >../out-$side 2>../err-$side </dev/null)
    fi
    eval "status_$side=$?"
  done
  # The usage ends with where more is to be read: the manual page, or the readme.
  win_err=$(plain err-win | sed -e 's/^Usage: vantrel.*/Usage: vantrel/' -e '/^More in /d')
  linux_err=$win_err
  status_linux=${status_linux:-$want}
  [ "$systems" = both ] && linux_err=$(plain err-linux | sed -e 's/^Usage: vantrel.*/Usage: vantrel/' -e '/^More in /d')
  if [ "$status_win" != "$want" ] || [ "$status_linux" != "$want" ]; then
    fail "$name" "status $want expected, Linux $status_linux, Windows $status_win: $(head -c 300 <<<"$win_err")"
  elif ! grep -qF -- "$piece" <<<"$win_err"; then
    fail "$name" "no \"$piece\" in: $(head -c 300 <<<"$win_err")"
  elif [ "$linux_err" != "$win_err" ]; then
    fail "$name" "messages differ: Linux \"$(head -c 300 <<<"$linux_err")\", Windows \"$(head -c 300 <<<"$win_err")\""
  elif ! (cd case-win && eval "$check"); then
    fail "$name" "the files left behind are wrong: $(ls -A case-win | tr '\n' ' ')"
  else
    pass "$name"
  fi
  unset status_linux status_win
done

# 3. Names in Japanese, for the input, the output and the preview.
cp s420.y4m 入力.y4m
"$linux" -q --preview 2:linux.png 入力.y4m linux.y4m
rm -f 出力.y4m 確認.png
if ! win -q --preview 2:確認.png 入力.y4m 出力.y4m 2>win.err; then
  fail "Japanese names" "exit status $? ($(plain win.err | head -c 300))"
elif ! cmp -s linux.y4m 出力.y4m || ! cmp -s linux.png 確認.png; then
  fail "Japanese names" "the output or the preview differs from Linux's ($(ls | tr '\n' ' '))"
else
  pass "Japanese names for input, output and preview"
fi
# A Japanese name in a message reaches a redirected stderr as UTF-8.
win 存在しない.y4m out.y4m 2>win.err
if plain win.err | grep -qF "cannot open 存在しない.y4m"; then
  pass "a Japanese name in a message, as UTF-8"
else
  fail "a Japanese name in a message" "$(plain win.err | head -c 300)"
fi

# 4. Pipes in and out through cmd, in binary mode both ways.
"$linux" -q s420.y4m - | "$linux" -q --next-frame - linux.y4m
rm -f win.y4m
wine_run "$limit" cmd /c "$(printf '%s' "Z:${exe//\//\\}") -q s420.y4m - | $(printf '%s' "Z:${exe//\//\\}") -q --next-frame - win.y4m" </dev/null 2>win.err
if cmp -s linux.y4m win.y4m; then
  pass "a pipe between two runs in cmd"
else
  fail "a pipe between two runs in cmd" "$(plain win.err | head -c 300)"
fi
"$linux" -q --taps 5 - - <s422.y4m >linux.y4m
rm -f win.y4m
wine_run "$limit" cmd /c "$(printf '%s' "Z:${exe//\//\\}") -q --taps 5 - - < s422.y4m > win.y4m" </dev/null 2>win.err
if cmp -s linux.y4m win.y4m; then
  pass "standard input and output redirected in cmd"
else
  fail "standard input and output redirected in cmd" "$(plain win.err | head -c 300)"
fi

# 5. A console (Wine makes one of a terminal, here a pseudo-terminal of script(1)): the video
#    is never written to it, and messages reach it through WriteConsoleW, Japanese included.
if command -v script >/dev/null; then
  timeout "$limit" script -qec "$wine $exe s420.y4m -; echo status=\$?" /dev/null </dev/null >console.txt 2>&1
  if tr -d '\r' <console.txt | grep -aq "status=3" &&
     tr -d '\r' <console.txt | grep -aq "will not write binary data to the console"; then
    pass "binary output to a console refused, exit status 3"
  else
    fail "binary output to a console" "$(tr -d '\r' <console.txt | head -c 300)"
  fi
  timeout "$limit" script -qec "$wine $exe - out.y4m; echo status=\$?" /dev/null </dev/null >console.txt 2>&1
  if tr -d '\r' <console.txt | grep -aq "status=1" &&
     tr -d '\r' <console.txt | grep -aq "will not read video from the console on standard input"; then
    pass "a console as input refused, exit status 1"
  else
    fail "a console as input" "$(tr -d '\r' <console.txt | head -c 300)"
  fi
  # A name of the console as the input would wait for the keyboard.
  timeout "$limit" script -qec "$wine $exe CON out.y4m; echo status=\$?" /dev/null </dev/null >console.txt 2>&1
  if tr -d '\r' <console.txt | grep -aq "status=1" &&
     tr -d '\r' <console.txt | grep -aq "will not read video from the console CON"; then
    pass "an input named CON on a console refused, exit status 1"
  else
    fail "an input named CON on a console" "$(tr -d '\r' <console.txt | head -c 300)"
  fi
  timeout "$limit" script -qec "$wine $exe 存在しない.y4m out.y4m" /dev/null </dev/null >console.txt 2>&1
  if tr -d '\r' <console.txt | grep -aqF "cannot open 存在しない.y4m"; then
    pass "a Japanese name in a message on the console"
  else
    fail "a Japanese name on the console" "$(tr -d '\r' <console.txt | head -c 300)"
  fi
else
  skipped=$((skipped + 4))
  echo "[SKIP] the console cases: script(1) is missing"
fi

# 6. Ctrl-C: Wine hands a SIGINT to the console's control handler as Ctrl-C. The run stops at
#    a frame boundary, exits with 130 and keeps whole frames: a prefix of the full run's output.
"$linux" -q s420.y4m linux.y4m
rm -f win.y4m stop
(head -c $((header + 4 * whole + 100)) s420.y4m; while [ ! -e stop ]; do sleep 0.2; done) |
  win - win.y4m 2>win.err &
feeder=$!
for ((i = 0; i < 300; i++)); do [ -s win.y4m ] && break; sleep 0.2; done
pid=$(pgrep -f -- "$exe - win.y4m" | head -1)
if [ -n "$pid" ]; then kill -INT "$pid"; fi
sleep 2
touch stop  # a read blocked on a pipe ends when the writer does, as in a cmd pipeline
wait "$feeder"
code=$?
kept=$(stat -c %s win.y4m 2>/dev/null || echo 0)
if [ -z "$pid" ]; then
  fail "Ctrl-C" "the run was not seen"
elif [ "$code" != 130 ] || ! plain win.err | grep -qF "interrupted by Ctrl-C"; then
  fail "Ctrl-C" "exit status $code, $(plain win.err | head -c 300)"
elif [ $(((kept - header) % whole)) -ne 0 ] || [ "$kept" -le "$header" ] ||
     ! cmp -s -n "$kept" win.y4m linux.y4m; then
  fail "Ctrl-C" "$kept bytes kept: not whole frames of the full run's output"
else
  pass "Ctrl-C stops at a frame boundary with whole frames, exit status 130"
fi

# 7. A full disk (a small file system of our own, where this machine lets us make one): the
#    output keeps every whole frame that fitted, and the status says the output failed.
full=$work/full
mkdir -p "$full"
if mount -t tmpfs -o size=2m tmpfs "$full" 2>/dev/null; then
  win -q s420.y4m "$full/out.y4m" 2>win.err
  code=$?
  kept=$(stat -c %s "$full/out.y4m" 2>/dev/null || echo 0)
  if [ "$code" != 3 ] || ! plain win.err | grep -qF "no space left on device"; then
    fail "a full disk" "exit status $code, $(plain win.err | head -c 300)"
  elif [ $(((kept - header) % whole)) -ne 0 ] || [ "$kept" -le "$header" ] ||
       ! cmp -s -n "$kept" "$full/out.y4m" linux.y4m || [ "$(ls -A "$full" | wc -l)" -ne 1 ]; then
    fail "a full disk" "$kept bytes kept, files: $(ls -A "$full" | tr '\n' ' ')"
  else
    pass "a full disk leaves whole frames, exit status 3"
  fi
  umount "$full"
else
  skipped=$((skipped + 1))
  echo "[SKIP] a full disk: no small file system can be mounted here"
fi

echo "vantrel.exe: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
