#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, the quick-look tool,
# their manual pages, the README, the copyright file and the changelog land
# where a Debian system looks for them, and the manual pages render without
# warnings.
#   install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/lasmean"
test -x "$prefix/bin/lasmean-quicklook"
for f in man/man1/lasmean.1.gz man/man1/lasmean-quicklook.1.gz doc/lasmean/README.md \
         doc/lasmean/copyright doc/lasmean/changelog.gz; do
  test -f "$prefix/share/$f" || { echo "not installed: share/$f"; exit 1; }
done
"$prefix/bin/lasmean" '?' | grep -q "LAS"
if command -v man >/dev/null; then
  for page in lasmean lasmean-quicklook; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
  done
fi
echo "ok: installed to $prefix"
