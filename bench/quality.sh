#!/bin/bash
# The halftone quality table and contact sheets: every method of ours and the peers a user would
# run instead (ImageMagick, Pillow, netpbm), on the picture set of bench/photos/README.md, as
# the eye sees a calculator screen at reading distance. bench/quality.py says how it measures.
#   bench/quality.sh [BUILD [OUT]]      (BUILD defaults to build, OUT to build/quality)
# Writes OUT/table.md and OUT/sheets/*.png. Needs, besides the build's own packages:
#   apt-get install python3-numpy python3-scipy python3-pil python3-skimage python-matplotlib-data xterm
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
out=${2:-$build/quality}
for t in "$build/vexorin" convert pngtopnm pamditherbw xvfb-run xterm xwd; do
  command -v "$t" >/dev/null || { echo "quality.sh: $t is missing (make build; bench/quality.sh says what to install)" >&2; exit 2; }
done
exec /usr/bin/python3 "$here/quality.py" --build "$build" --out "$out" --photos "$out/photos"
