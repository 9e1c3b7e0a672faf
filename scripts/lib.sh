# Sourced by the project's bash scripts (scripts/, wintest/, tests/fuzz/) for what each of them
# would otherwise repeat. Sets `root`, the repository's top folder, and `me`, the script's name
# for its messages; defines the functions below and changes nothing else.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
me=$(basename "$0")

# say MESSAGE: "NAME: MESSAGE" on stderr. die MESSAGE: that, then exit status 1.
say() { printf '%s: %s\n' "$me" "$*" >&2; }
die() { say "$*"; exit 1; }
# log STEP: a heading between the steps of a long run, on stdout.
log() { printf '\n== %s\n' "$*"; }

# cpu_count: the processors this process may use; 2 where nproc is missing.
cpu_count() { nproc 2>/dev/null || echo 2; }
# job_count DEFAULT ARGS...: N when the script's arguments start with "-j N", else DEFAULT.
job_count() {
  if [ "${2:-}" = -j ] && [ -n "${3:-}" ]; then echo "$3"; else echo "$1"; fi
}

# Wine: every run of ours without a display, without Wine's debug channels, and without the
# Mono and Gecko installers it would offer on a new prefix.
wine_env() {  # ARCH: win32 or win64
  export WINEARCH=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
}
# wineserver_of WINE: the wineserver beside WINE, else the one on PATH.
wineserver_of() {
  local server
  server=$(dirname "$1")/wineserver
  [ -x "$server" ] || server=$(command -v wineserver || echo wineserver)
  echo "$server"
}
# wine_run [-k KILL] SECONDS ARGS...: "$wine" ARGS (wine: the caller's Wine) under a time limit:
# a hung Windows program must not hang the test run. Past SECONDS it is ended (status 124, as
# timeout(1) gives), and killed KILL seconds later if it ignores that.
wine_run() {
  local kill=()
  if [ "$1" = -k ]; then kill=(-k "$2"); shift 2; fi
  timeout "${kill[@]}" "$1" "$wine" "${@:2}"
}
# wine_boot SECONDS: makes the prefix that WINEPREFIX names, at most SECONDS, and waits for its
# wineserver to finish writing it. A failed boot shows later, in the first program run.
wine_boot() {
  wine_run "$1" wineboot --init >/dev/null 2>&1 || true
  "$(wineserver_of "$wine")" -w || true
}
# ensure_packages PACKAGE...: installs the Debian packages named that are not installed yet,
# touching the network only when one is missing; through sudo when not root.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# winpath PATH: the path as a Windows program under Wine reads it (drive Z: is /).
winpath() { echo "Z:$(realpath -m "$1")"; }
