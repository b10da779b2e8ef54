#!/usr/bin/env bash
# The whole job as a process: convert and save the largest picture through the stream backend,
# side by side with the floor of reading the same bitmap with cat. Both run under the same shell
# so that its start-up counts on both sides.
#   bash bench/process.sh [build dir]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -size 238x102 plasma:fractal -seed 7 -type TrueColor BMP3:big.bmp
cp "$build/data/ti92.dat" .
if [ -f "$build/data/vexorin.tpk" ]; then cp "$build/data/vexorin.tpk" .; fi
printf 'lbig\ns\033' > script
hyperfine -N --warmup 20 --runs 500 --export-markdown result.md \
  "sh -c 'cat big.bmp'" \
  "sh -c '$build/vexorin < script'"
cat result.md
