#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the tree holds both programs and
# both manual pages, that man renders each page without a warning, and that the Debian package
# holds the same files.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelmap-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
check() { if ! "$@"; then echo "FAILED: $*"; failures=$((failures + 1)); fi; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
expected="usr/bin/zelmap
usr/bin/zelmapw
usr/share/man/man1/zelmap.1
usr/share/man/man1/zelmapw.1"
check [ "$(cd "$scratch" && find usr -type f | sort)" = "$expected" ]
for tool in zelmap zelmapw; do
  check [ -x "$scratch/usr/bin/$tool" ]
  warnings=$(MANWIDTH=80 man --warnings -l "$scratch/usr/share/man/man1/$tool.1" 2>&1 >/dev/null)
  check [ -z "$warnings" ]
  [ -z "$warnings" ] || echo "$warnings"
  check grep -q "^$(echo "$tool" | tr a-z A-Z)(1)" <(MANWIDTH=80 man -l "$scratch/usr/share/man/man1/$tool.1")
done

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
check [ "$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $NF}' | sed 's|^\./||' | sort)" = "$expected" ]
check [ "$(dpkg-deb -f "$deb" Package)" = zelmap ]

[ "$failures" -eq 0 ] && echo "install tree and package: both programs and pages"
exit "$failures"
