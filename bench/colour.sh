#!/bin/bash
# The colour Pic's halftone table and contact sheets beside ImageMagick's -remap and netpbm's
# pnmremap; bench/colour.py says how it measures.
#   bench/colour.sh [BUILD [OUT]]      (BUILD defaults to build, OUT to BUILD/colour)
# Writes OUT/table.md and OUT/sheets/*.png. Needs, besides the build's own packages:
#   apt-get install python3-numpy python3-scipy python3-skimage
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
out=${2:-$build/colour}
for t in "$build/vexorin" convert montage pngtopnm pnmremap pnmtopng; do
  command -v "$t" >/dev/null || { echo "colour.sh: $t is missing (make build; bench/colour.sh says what to install)" >&2; exit 2; }
done
exec /usr/bin/python3 "$here/colour.py" --build "$build" --out "$out"
