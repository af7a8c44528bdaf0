#!/usr/bin/env bash
# Installs a built build directory with `cmake --install --strip` under
# DESTDIR and a prefix, makes its Debian package with cpack, unpacks the
# package into a temporary root, and checks both: the programs, man pages,
# README, copyright, changelog and bash completions are there, the programs
# are hardened and stripped as Debian's are, the package's fields are filled
# in, the man pages pass mandoc's lint, lintian finds no error or warning,
# and the unpacked programs run and print the same job as the built ones.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-package: $*" >&2
  exit 1
}

files=(
  bin/tallora
  bin/tallora-pdf
  share/man/man1/tallora.1.gz
  share/man/man1/tallora-pdf.1.gz
  share/doc/tallora/README.md
  share/doc/tallora/copyright
  share/doc/tallora/changelog.gz
  share/doc/tallora/docs/worksheet-page.png
  share/bash-completion/completions/tallora
  share/bash-completion/completions/tallora-pdf
  lib/systemd/system/tallora-serve.service
)

# A program built as Debian builds them: position-independent, relocations
# bound at start-up and then read-only, fortified libc calls, stripped, and
# no .comment section.
check_hardened() {
  local program="$1" header dynamic symbols
  header="$(readelf -hlSW "$program")"
  dynamic="$(readelf -dW "$program")"
  symbols="$(readelf --dyn-syms -W "$program")"
  grep -Eq '^ +Type: +DYN ' <<<"$header" || fail "$program is not position-independent (Type is not DYN)"
  grep -Eq '\(FLAGS_1\) +Flags:.* PIE' <<<"$dynamic" || fail "$program has no PIE in FLAGS_1"
  grep -Eq '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic" ||
    fail "$program binds symbols lazily (no BIND_NOW)"
  grep -Eq '^ +GNU_RELRO ' <<<"$header" || fail "$program has no read-only relocations (GNU_RELRO)"
  grep -Eq ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" ||
    fail "$program calls no fortified (__*_chk) functions"
  ! grep -Eq '\] \.symtab ' <<<"$header" || fail "$program is not stripped"
  ! grep -Eq '\] \.comment ' <<<"$header" || fail "$program keeps a .comment section"
}

# The files of an installation under `root`.
check_files() {
  local root="$1"
  for f in "${files[@]}"; do
    [ -s "$root/$f" ] || fail "missing $root/$f"
  done
  for program in "$root"/bin/tallora "$root"/bin/tallora-pdf; do
    check_hardened "$program"
  done
  gzip -dc "$root/share/doc/tallora/changelog.gz" >"$scratch/changelog"
  [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "${version#tallora }" ] ||
    fail "the changelog's latest version is not ${version#tallora }"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$root/share/doc/tallora/copyright" || fail "the copyright file is not in Debian's format"
  for page in "$root"/share/man/man1/tallora*.1.gz; do
    # mandoc reads compressed pages; style remarks (such as a manual that
    # is not installed here) are not faults.
    mandoc -T lint -W warning "$page" || fail "mandoc finds fault with $page"
    [ -n "$(MANWIDTH=80 man -l "$page" 2>/dev/null)" ] || fail "man cannot show $page"
  done
}

version="$("$build/tallora" --version)"
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /opt/tallora --strip >/dev/null
check_files "$scratch/destdir/opt/tallora"

(cd "$build" && cpack -G DEB >/dev/null)
deb="$build/tallora_${version#tallora }_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb"
for field in Package Version Maintainer Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
[ "$(dpkg-deb -f "$deb" Version)" = "${version#tallora }" ] || fail "package version differs from $version"
for lib in libcairo2 libcups2 libncursesw6; do
  dpkg-deb -f "$deb" Depends | grep -q "$lib" || fail "Depends lacks $lib"
done
dpkg-deb -f "$deb" Depends | grep -q fonts-dejavu-core || fail "Depends lacks fonts-dejavu-core"
dpkg-deb -f "$deb" Recommends | grep -q cups-client || fail "Recommends lacks cups-client"

# Every tag lintian has, pedantic and informational ones too, is shown; an
# error or a warning fails. lintian's remark on running as root is left out.
lintian --fail-on error,warning --info --pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
  fail "lintian finds fault with $(basename "$deb")"

dpkg-deb -x "$deb" "$scratch/root"
check_files "$scratch/root/usr"
bin="$scratch/root/usr/bin"
[ "$("$bin/tallora" --version </dev/null)" = "$version" ] || fail "the packaged tallora --version differs"
"$bin/tallora" print --seed 4294967295 --operation / --pages 3 --remainder n -o - \
  >"$scratch/packaged.prn" 2>/dev/null </dev/null
"$build/tallora" print --seed 4294967295 --operation / --pages 3 --remainder n -o - \
  >"$scratch/built.prn" 2>/dev/null </dev/null
[ -s "$scratch/packaged.prn" ] || fail "the packaged tallora printed nothing"
cmp -s "$scratch/packaged.prn" "$scratch/built.prn" || fail "the packaged tallora prints another job"
"$bin/tallora-pdf" -o "$scratch/packaged.pdf" "$scratch/packaged.prn" </dev/null
pdfinfo "$scratch/packaged.pdf" | grep -q '^Pages: *[1-9]' || fail "the packaged tallora-pdf made no PDF"
echo "check-package: $(basename "$deb") and cmake --install are complete and run"
