#!/usr/bin/env bash
# The Debian package as cpack builds it: lintian finds no error, warning or
# missing hardening in it, and it holds the program, the quick-look tool,
# their compressed manual pages, the copyright file and the changelog, with
# the maintainer the build was configured with. Exit 77 (skipped) where
# lintian or Debian's package tools are missing.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in lintian dpkg-deb cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (bash scripts/deps.sh installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/lasmean_*.deb)

failed=0
fail() { echo "FAILED: $*"; failed=1; }

found=$(lintian -I --pedantic --tag-display-limit 0 "$deb" 2>/dev/null || true)
echo "$found"
if echo "$found" | grep -Eq '^[EW]: |^I: [^ ]+ hardening-'; then
  fail "lintian reports the lines above"
fi

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/lasmean ./usr/bin/lasmean-quicklook ./usr/share/man/man1/lasmean.1.gz \
         ./usr/share/man/man1/lasmean-quicklook.1.gz ./usr/share/doc/lasmean/copyright \
         ./usr/share/doc/lasmean/changelog.gz; do
  grep -qxF "$f" <<<"$files" || fail "the package lacks $f"
done
maintainer=$(sed -n 's/^LASMEAN_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer is not '$maintainer'"
dpkg-deb -f "$deb" Suggests | grep -qw python3-matplotlib || fail "python3-matplotlib is not suggested"
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "the package version is not the project's"
[ "$failed" = 0 ] && echo "ok: $(basename "$deb") is lintian-clean"
exit "$failed"
