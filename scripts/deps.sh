#!/usr/bin/env bash
# Installs, from Debian's packages and only where they are missing, what a
# fresh Debian machine lacks:
#   bash scripts/deps.sh           everything the whole test suite needs, so
#                                  that no test is skipped: the compiler and
#                                  CMake, GoogleTest, matplotlib for the
#                                  quick-look tests, lintian and Debian's
#                                  package tools for the package test, the
#                                  locale sources for the console tests,
#                                  setfacl and getfacl for the output
#                                  writer's ACL test, GNU parallel for the
#                                  test of the README's cluster recipes
#   bash scripts/deps.sh --build   only what building the program needs:
#                                  the compiler, CMake and zlib's headers
#                                  (zlib reads .gz files and zip archives)
#   bash scripts/deps.sh PKG...    the whole suite's and these too (clang for
#                                  the fuzzer, for instance)
set -euo pipefail
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
want=()
if [ "${1:-}" = --build ]; then
  shift
else
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  want=(python3-matplotlib python3-pandas lintian dpkg-dev file locales acl parallel)
fi
for pkg in "${want[@]}" "$@"; do
  dpkg-query -W -f '${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
