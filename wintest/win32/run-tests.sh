#!/usr/bin/env bash
# The i686 tests under 32-bit Wine, on a machine that runs 32-bit programs (this one, or the
# emulated machine of scripts/win32-vm): the unit, kernel and worker tests
# (vantrel_tests.exe) and the test host on the shipped vantrel.auf.
#   run-tests.sh WINE TESTS_EXE WINTEST_EXE AUF EXPECTED [PREFIX]
# PREFIX: a ready 32-bit prefix to use as it is (the emulated machine's, on a disk whose
# changes are thrown away); without it a fresh one is made and removed. Prints each program's
# result and, from vantrel_tests.exe, every worker and two-thread test's line; ends with
# "win32: N passed, N failed" (programs). Exit status 0 when both passed.
# The emulated machine gets this file and scripts/lib.sh at the same places relative to each
# other.
source "$(dirname "$0")/../../scripts/lib.sh"
wine=$1 tests=$2 wintest=$3 auf=$4 expected=$5 ready_prefix=${6:-}
wineserver=$(wineserver_of "$wine")

wine_env win32
export VANTREL_TEST_STARTS=1
if [ -n "$ready_prefix" ]; then
  WINEPREFIX=$ready_prefix
else
  WINEPREFIX=$(mktemp -d /tmp/vantrel-wine32.XXXXXX)
fi
export WINEPREFIX
logs=$(mktemp -d /tmp/vantrel-win32-logs.XXXXXX)
cleanup() {
  "$wineserver" -k >/dev/null 2>&1
  [ -n "$ready_prefix" ] || rm -rf "$WINEPREFIX"
  rm -rf "$logs"
}
trap cleanup EXIT

started=$(date +%s)
[ -n "$ready_prefix" ] || wine_boot 900
echo "32-bit Wine $("$wine" --version), prefix ready in $(( $(date +%s) - started )) s"

passed=0
failed=0
# run NAME SECONDS EXE ARGS...: the program's output in $logs/NAME.out and .err; a run past
# SECONDS is ended and named by the last test it started.
run() {
  name=$1 seconds=$2; shift 2
  t0=$(date +%s)
  : >"$logs/$name.err"
  # A line a minute on a long run: how far it got.
  ( while sleep 60; do
      echo "  ... $(( $(date +%s) - t0 )) s, $(grep -c '^\[start\]' "$logs/$name.err") started, now $(grep '^\[start\]' "$logs/$name.err" | tail -1 | cut -c9-)"
    done ) &
  ticker=$!
  wine_run -k 10 "$seconds" "$@" </dev/null >"$logs/$name.out" 2>"$logs/$name.err"
  code=$?
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null
  # The C runtime writes its text with CRLF line ends.
  sed -i 's/\r$//' "$logs/$name.out" "$logs/$name.err"
  took=$(( $(date +%s) - t0 ))
  if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    echo "$name: ended after $seconds s; the last test it started: $(grep '^\[start\]' "$logs/$name.err" | tail -1)"
  fi
  return "$code"
}

echo "== vantrel_tests.exe (i686)"
if run tests 2400 "$(winpath "$tests")"; then
  passed=$((passed + 1)); result=passed
else
  failed=$((failed + 1)); result="FAILED (status $code)"
fi
# Every worker and two-thread test by name, and the totals.
grep -E '^\[ +(OK|FAILED) +\] ([A-Za-z0-9_]+/)?(Worker|TwoThread).*\([0-9]+ ms\)$' "$logs/tests.out"
# gtest's closing summary names each skipped test after the count (its lines carry no time).
grep -E '^\[  PASSED  \] [0-9]+ tests?\.|^\[  SKIPPED \] |^\[==========\] [0-9]+ tests?' \
  "$logs/tests.out" | grep -vE '\([0-9]+ ms\)$'
if [ "$result" != passed ]; then
  # The failed tests (the first 30 of them) and the first messages.
  grep -E '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$logs/tests.out" | head -30
  echo "$(grep -cE '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$logs/tests.out") tests failed; the first failures:"
  grep -A6 -E ': Failure$' "$logs/tests.out" | head -40
  grep -v '^\[start\]' "$logs/tests.err" | tail -20
fi
echo "vantrel_tests.exe $result in $took s"

echo "== vantrel_wintest.exe on vantrel.auf (i686)"
if run wintest 1800 "$(winpath "$wintest")" "$(winpath "$auf")" "$(winpath "$expected")"; then
  passed=$((passed + 1)); result=passed
else
  failed=$((failed + 1)); result="FAILED (status $code)"
fi
grep -E '^(\[|i686 host|x86-64 host|wintest:)' "$logs/wintest.out"
[ "$result" = passed ] || grep -v '^\[start\]' "$logs/wintest.err" | tail -20
echo "vantrel_wintest.exe $result in $took s"

echo "win32: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
