#!/usr/bin/env bash
# Installs the build, stripped, into a scratch prefix and checks that the tree holds both
# programs, stripped, both manual pages, compressed, the bash completion under both names, and
# the copyright and changelog; that the completion offers what it must; that man
# renders each page without a warning; that the Debian package holds the same files and the
# lintian overrides, which the install tree does not; and that
# lintian finds no error and no warning in it.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelmap-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
check() { if ! "$@"; then echo "FAILED: $*"; failures=$((failures + 1)); fi; }

cmake --install "$build" --prefix "$scratch/usr" --strip >/dev/null
expected="usr/bin/zelmap
usr/bin/zelmapw
usr/share/bash-completion/completions/zelmap
usr/share/bash-completion/completions/zelmapw
usr/share/doc/zelmap/changelog.gz
usr/share/doc/zelmap/copyright
usr/share/man/man1/zelmap.1.gz
usr/share/man/man1/zelmapw.1.gz"
check [ "$(cd "$scratch" && find usr -type f | sort)" = "$expected" ]
for tool in zelmap zelmapw; do
  check [ -x "$scratch/usr/bin/$tool" ]
  check [ -z "$(nm "$scratch/usr/bin/$tool" 2>/dev/null | head -n 1)" ]  # no symbols: stripped
  page="$scratch/usr/share/man/man1/$tool.1.gz"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  check [ -z "$warnings" ]
  [ -z "$warnings" ] || echo "$warnings"
  check grep -q "^$(echo "$tool" | tr a-z A-Z)(1)" <(MANWIDTH=80 man -l "$page")
done

# The completion, as bash runs it: options first, then the base names of each argument's files.
completions() {  # COMMAND-WORDS...: what the completion offers for the last word
  (cd "$scratch/files" && bash -c 'source "$0"; COMP_WORDS=("${@}"); COMP_CWORD=$(($# - 1)); _zelmap
    printf "%s\n" "${COMPREPLY[@]}"' "$scratch/usr/share/bash-completion/completions/$1" "$@")
}
mkdir "$scratch/files" && touch "$scratch/files/"{a.tfw,b.tfw,a.doc,'c d.doc',x.fgd,p.jgw}
check [ "$(completions zelmapw '')" = "$(printf 'a\nb')" ]
# The bases of the extension that -e gives, in its forms; --verbose is no -e.
check [ "$(completions zelmapw -e jgw '')" = p ]
check [ "$(completions zelmapw -qejgw '')" = p ]
check [ "$(completions zelmapw --extension=.jgw '')" = p ]
check [ "$(completions zelmapw --verbose '')" = "$(printf 'a\nb')" ]
check [ "$(completions zelmapw -n a '')" = "$(printf 'a\nc d')" ]
check [ "$(completions zelmap '')" = x ]
check [ "$(completions zelmap --dr)" = --dry-run ]
check [ "$(completions zelmap --dec)" = --decimals= ]
check [ -z "$(completions zelmapw a a '')" ]
# Folders, to go into.
mkdir "$scratch/files/sub" && touch "$scratch/files/sub/e.tfw"
check [ "$(completions zelmapw su)" = sub ]
check [ "$(completions zelmapw sub/)" = sub/e ]
# The folder form's options; after --all, folders; the values of -y, -d and -j passed over.
check [ "$(completions zelmapw --al)" = --all ]
check [ "$(completions zelmapw --rec)" = --recursive ]
check [ "$(completions zelmapw --all '')" = sub ]
check [ "$(completions zelmapw -y -5 '')" = "$(printf 'a\nb\nsub')" ]
check [ "$(completions zelmapw -d 8 '')" = "$(printf 'a\nb\nsub')" ]
check [ "$(completions zelmapw --one)" = --one-file-system ]
rm -r "$scratch/files"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
# The package holds the same files and, for lintian alone, its overrides.
packaged=$(printf '%s\nusr/share/lintian/overrides/zelmap' "$expected" | sort)
check [ "$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $NF}' | sed 's|^\./||' | sort)" = "$packaged" ]
check [ "$(dpkg-deb -f "$deb" Package)" = zelmap ]
lint=$(lintian --allow-root "$deb" 2>&1)
check [ -z "$lint" ]
[ -z "$lint" ] || echo "$lint"

[ "$failures" -eq 0 ] && echo "install tree and package: both programs and pages, lintian clean"
exit "$failures"
