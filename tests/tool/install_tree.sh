#!/usr/bin/env bash
# install_tree.sh CMAKE BUILD_DIR: `cmake --install` with --prefix and with DESTDIR gives a
# tree holding the tool, its manual page, the README and the licence, and the installed tool runs.
set -euo pipefail
cmake=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_tree() {  # check_tree ROOT
  local root=$1 f
  for f in bin/vantrel share/man/man1/vantrel.1 share/doc/vantrel/README.md share/doc/vantrel/LICENSE; do
    if [ ! -s "$root/$f" ]; then
      echo "install_tree: $root/$f is missing" >&2
      find "$root" >&2
      exit 1
    fi
  done
  [ -x "$root/bin/vantrel" ] || { echo "install_tree: $root/bin/vantrel is not executable" >&2; exit 1; }
  # Captured first: grep -q leaving early must not fail the writer under pipefail.
  grep -q '^Usage: vantrel' <<<"$("$root/bin/vantrel" --help)"
  grep -q '^vantrel [0-9]' <<<"$("$root/bin/vantrel" --version)"
}

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"

DESTDIR="$scratch/stage" "$cmake" --install "$build" --prefix /opt/vantrel >/dev/null
check_tree "$scratch/stage/opt/vantrel"

# Nothing beyond the four files (no libraries, headers or test programs).
count=$(find "$scratch/prefix" -type f | wc -l)
if [ "$count" != 4 ]; then
  echo "install_tree: $count files installed, expected 4:" >&2
  find "$scratch/prefix" -type f >&2
  exit 1
fi

# The manual page renders without complaint where man is installed.
if command -v man >/dev/null 2>&1; then
  out=$(MANWIDTH=80 man -l "$scratch/prefix/share/man/man1/vantrel.1" 2>&1 >/dev/null | grep -v '^$' || true)
  if [ -n "$out" ]; then
    echo "install_tree: man -l says: $out" >&2
    exit 1
  fi
  grep -q 'MOTION THRESHOLD' <<<"$(MANWIDTH=80 man -l "$scratch/prefix/share/man/man1/vantrel.1" 2>/dev/null)"
fi
echo "install_tree: ok"
