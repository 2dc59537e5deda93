#!/usr/bin/env bash
# The manual pages as committed are the ones that man/make-pages makes from their one source.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
bash "$top/man/make-pages" "$made"
status=0
for tool in zelmap zelmapw; do
  if ! cmp -s "$made/$tool.1" "$top/man/$tool.1"; then
    echo "man/$tool.1 is not what man/make-pages makes of man/page.in:"
    diff "$top/man/$tool.1" "$made/$tool.1" || true
    status=1
  fi
done
exit $status
