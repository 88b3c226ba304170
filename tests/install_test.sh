#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, its manual page and
# the README land where a Debian system looks for them, and the manual
# page renders without warnings.
#   install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/lasmean"
test -f "$prefix/share/man/man1/lasmean.1"
test -f "$prefix/share/doc/lasmean/README.md"
"$prefix/bin/lasmean" '?' | grep -q "LAS"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man -l "$prefix/share/man/man1/lasmean.1" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
fi
echo "ok: installed to $prefix"
