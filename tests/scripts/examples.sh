#!/usr/bin/env bash
# The example bitmaps in examples/ are what tools/vexorin-examples draws, byte for byte, each one
# fits a TI-92 picture, and examples/README.md tells of every one.
#   bash examples.sh PROGRAM BUILDDIR
set -euo pipefail

build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.bash"
examples=$(realpath "$here/../../examples")
tool="$build/vexorin-examples"


[ -x "$tool" ] || fail "$tool is not built"
needtools identify
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" "$work"
made=$(cd "$work" && ls)
[ "$made" = "$(cd "$examples" && ls ./*.bmp | sed 's|^\./||')" ] ||
  fail "the tool draws $(echo $made), examples/ holds $(cd "$examples" && echo ./*.bmp)"
for f in $made; do
  cmp "$work/$f" "$examples/$f" || fail "examples/$f is not what the tool draws now"
  read -r w h < <(identify -format '%w %h\n' "BMP:$examples/$f")
  [ "$w" -le 238 ] && [ "$h" -le 102 ] || fail "examples/$f is $w x $h, more than 238 x 102"
  [ "$(od -An -tu2 -j28 -N2 "$examples/$f" | tr -d ' ')" = 24 ] || fail "examples/$f is not 24-bit"
  grep -qF "\`$f\`" "$examples/README.md" || fail "examples/README.md says nothing of $f"
done
echo "examples: $(echo $made | wc -w) bitmaps as drawn, each within 238 x 102"
