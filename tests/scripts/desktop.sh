#!/usr/bin/env bash
# The desktop entry as `cmake --install` puts it: in share/applications, valid by the desktop
# entry rules, running `vexorin --show` on the files it is given, for every picture format the
# converter reads, beside the program the install put in bin/.
#   bash desktop.sh PROGRAM BUILDDIR
set -euo pipefail

build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.bash"

needtools cmake desktop-file-validate

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -n3 "$work/install.log")"
entry="$work/prefix/share/applications/vexorin.desktop"
[ -f "$entry" ] || fail "the install put no desktop entry at share/applications/vexorin.desktop"
[ -x "$work/prefix/bin/vexorin" ] || fail "the install put no bin/vexorin beside it"
pass "cmake --install puts share/applications/vexorin.desktop"

desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "not a valid desktop entry: $(cat "$work/validate")"
pass "the entry is valid"

key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "vexorin --show %F" ] || fail "Exec is \"$(key Exec)\""
[ "$(key Terminal)" = false ] || fail "Terminal is \"$(key Terminal)\", not false"
pass "it runs vexorin --show on the files given, without a terminal"

# Each format the converter reads, by the MIME type that the desktop's database (shared-mime-info)
# gives its files: the entry must list it.
globs=/usr/share/mime/globs
[ -r "$globs" ] || fail "$globs is missing (Debian's shared-mime-info)"
mimes=";$(key MimeType)"
for ext in png jpg jpeg gif webp bmp pnm ppm pgm pbm; do
  mime=$(sed -n "s/^\([^:]*\):\*\.$ext\$/\1/p" "$globs" | head -n1)
  [ -n "$mime" ] || fail "the MIME database has no type for .$ext"
  [[ "$mimes" == *";$mime;"* ]] || fail ".$ext ($mime) is not among the entry's MIME types: $mimes"
done
pass "every picture format read is among its MIME types"

echo "desktop: $checks passed, 0 failed"
