#!/bin/bash
# The halftone quality table: every method of ours and the two peers a user would run instead,
# on each photograph in bench/photos, as the eye sees a calculator screen at arm's length
# (vexorin-quality says how). Lower is better; the last row is the default method's error over
# the better peer's.
#   bench/quality.sh [BUILD]      (BUILD defaults to build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
tool=$build/bench/vexorin-quality
for t in "$tool" convert anytopnm pamscale ppmtopgm pamditherbw; do
  command -v "$t" >/dev/null || { echo "quality.sh: $t is missing (make build; netpbm, imagemagick)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names=()
for photo in "$here"/photos/*.png "$here"/photos/*.jpg; do
  name=$(basename "${photo%.*}")
  names+=("$name")
  convert "$photo" -resize 238x102 -colorspace Gray -dither FloydSteinberg -monochrome "$tmp/$name-im.pbm"
  # pamditherbw's Floyd-Steinberg starts from random errors; a fixed seed makes runs repeat.
  anytopnm "$photo" 2>/dev/null | pamscale -xyfit 238 102 | ppmtopgm | pamditherbw -fs -randomseed=1 |
    pamtopnm >"$tmp/$name-np.pbm"
  "$tool" "$photo" imagemagick="$tmp/$name-im.pbm" netpbm="$tmp/$name-np.pbm" >"$tmp/$name.txt"
done
(cd "$tmp" && paste "${names[@]/%/.txt}") | awk -v names="${names[*]}" '
  BEGIN { n = split(names, col, " ") }
  {
    printf "%-16s", $1
    sum = 0
    for (i = 1; i <= n; ++i) { v[$1, i] = $(2 * i); sum += $(2 * i); printf " %9.2f", $(2 * i) }
    printf " %9.2f\n", sum / n
    v[$1, "mean"] = sum / n
    rows[++m] = $1
  }
  END {
    printf "%-16s", "best/peer"
    col[n + 1] = "mean"
    for (i = 1; i <= n + 1; ++i) {
      k = i <= n ? i : "mean"
      peer = v["netpbm", k] < v["imagemagick", k] ? v["netpbm", k] : v["imagemagick", k]
      printf " %9.2f", v["best", k] / peer
    }
    printf "\n"
  }' >"$tmp/table"
printf "%-16s" "error (L* RMS)"
for name in "${names[@]}"; do printf " %9s" "${name:0:9}"; done
printf " %9s\n" mean
cat "$tmp/table"
