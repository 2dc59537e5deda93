#!/usr/bin/env bash
# The manual pages as committed are the ones that man/make-pages makes from their one source,
# and they carry the README's batch recipes.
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
# The batch recipes of each page are the README's, with the tool and its extension put in, as
# roff writes them.
recipes=$(sed -n '/^## Batch use/,/^## On Windows/p' "$top/README.md" | sed -n 's/^    //p' | grep -v '^#')
[ -n "$recipes" ] || { echo "the README has no batch recipes"; status=1; }
for tool in zelmap zelmapw; do
  ext=fgd
  [ "$tool" = zelmapw ] && ext=tfw
  upper=$(echo "$ext" | tr a-z A-Z)
  while IFS= read -r recipe; do
    line=$(printf '%s\n' "$recipe" | sed "s/zelmapw/$tool/g; s/\*\.tfw/*.$ext/g; s/\*\.TFW/*.$upper/g" |
           sed 's/\\/\\\\/g; s/-/\\-/g')
    if ! grep -qxF -- "$line" "$top/man/$tool.1"; then
      echo "man/$tool.1 lacks the README's recipe: $recipe"
      status=1
    fi
  done <<< "$recipes"
done
exit $status
