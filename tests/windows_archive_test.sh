#!/usr/bin/env bash
# Makes the Windows archive of a Windows build with cpack and checks that it holds both
# programs, the README for Windows users, the licence, the changelog, both manual pages and the
# example as text with Windows line ends; and that the programs, unpacked, run under Wine and
# name the manual as the archive holds it. The
# build is the one that ZEL_TEST_TOOLS_DIR names; for any other the test is skipped (status 77).
#   ZEL_TEST_TOOLS_DIR=BUILD_DIR windows_archive_test.sh
set -euo pipefail
if [ ! -f "${ZEL_TEST_TOOLS_DIR:-}/zelmapw.exe" ]; then
  echo "the archive is made in a Windows build"
  exit 77
fi
build=$(cd "$ZEL_TEST_TOOLS_DIR" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelmap-archive.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
check() { if ! "$@"; then echo "FAILED: $*"; failures=$((failures + 1)); fi; }

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
archive=$(ls "$scratch"/package/*.zip)
check [ "$(basename "$archive")" = zelmap-1.0-windows-x86_64.zip ]
(cd "$scratch" && unzip -q "$archive")
folder="$scratch/zelmap-1.0-windows-x86_64"
expected="CHANGES.txt
LICENSE.txt
README.txt
examples/scene.doc
examples/scene.fgd
examples/scene.tfw
zelmap.exe
zelmap.txt
zelmapw.exe
zelmapw.txt"
check [ "$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" = "$expected" ]
# Text with every line ended by CR LF, and otherwise the source's bytes.
for pair in README.txt:packaging/README-windows.txt LICENSE.txt:LICENSE \
    CHANGES.txt:packaging/changelog examples/scene.tfw:examples/scene.tfw \
    examples/scene.fgd:examples/scene.fgd examples/scene.doc:examples/scene.doc; do
  check cmp -s <(tr -d '\r' < "$folder/${pair%%:*}") <(tr -d '\r' < "$top/${pair#*:}")
  check [ "$(grep -c $'\r$' "$folder/${pair%%:*}")" = "$(wc -l < "$top/${pair#*:}")" ]
done
# The README for Windows users: lines of 80 columns at most, the manual named as the archive
# has it, and no instruction for Linux alone.
check [ -z "$(tr -d '\r' < "$folder/README.txt" | awk 'length > 80')" ]
check grep -q 'zelmapw\.txt' "$folder/README.txt"
# Its batch file is that of docs/batch.md, which the batch test runs.
batch() { sed -n "/^ *@echo off/,/^ *if defined failed exit \/b 1/p" "$1" | tr -d '\r' | sed 's/^ *//'; }
check [ -n "$(batch "$top/docs/batch.md")" ]
check [ "$(batch "$folder/README.txt")" = "$(batch "$top/docs/batch.md")" ]
check [ -z "$(grep -E 'bash |sudo|man zelmap|docs/|\.md|cmake|/usr/' "$folder/README.txt" || true)" ]
for tool in zelmap zelmapw; do
  check grep -q "^$(echo "$tool" | tr a-z A-Z)(1)" "$folder/$tool.txt"
  check [ -z "$(tr -d '\r' < "$folder/$tool.txt" | grep -P '[\x08\x1b]' || true)" ]  # no overstrikes or escapes
  check cmp -s "$folder/examples/scene.doc" "$top/examples/scene.doc"
  check [ "$(wine "$folder/$tool.exe" --version 2>/dev/null | tr -d '\r')" = "$tool 1.0" ]
  check grep -q "The manual: $tool.txt, beside the program" <(wine "$folder/$tool.exe" --help 2>/dev/null | tr -d '\r')
done

[ "$failures" -eq 0 ] && echo "Windows archive: both programs, the texts with CR LF, the README for Windows, the example"
exit "$failures"
