#!/usr/bin/env bash
# The committed background pictures are what tools/background.py draws from the program's own
# font: a glyph changed in src/cli/font.cpp, or a change to the drawing, must come with the pictures
# drawn again, so that the legends and the text the program writes over them stay one font.
#   bash background.sh PROGRAM BUILDDIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.bash"
root=$(cd "$here/../.." && pwd)

needtools python3 cmp

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/tools/background.py" "$work/background.bmp"
cmp "$work/background.bmp" "$root/data/background.bmp" ||
  fail "data/background.bmp is not what tools/background.py draws"
pass "the interactive program's background is the one the tool draws"
python3 "$root/tools/background.py" --show "$work/showbackground.bmp"
cmp "$work/showbackground.bmp" "$root/data/showbackground.bmp" ||
  fail "data/showbackground.bmp is not what tools/background.py --show draws"
pass "the live preview's background is the one the tool draws"

echo "background: $checks passed, 0 failed"
