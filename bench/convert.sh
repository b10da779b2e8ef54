#!/usr/bin/env bash
# The converter's whole job as a process on a 12-megapixel photograph (a 4000 x 3000 JPEG made
# here: a gradient under fractal detail and grain, about 3 MB at quality 92 as a phone's photo of
# that size is), side by side with what a user would otherwise run:
#   - ImageMagick resizing, greying and Floyd-Steinberg dithering it to a PBM (goal: 10 x slower);
#   - libjpeg-turbo's own djpeg decoding it at 1/8 scale and throwing the pixels away (goal: within
#     2 x of it);
# then a batch of 100 such photographs on every core against one worker.
#   bash bench/convert.sh [build dir]
set -euo pipefail
build=$(realpath "${1:-build}")
vexorin=$build/vexorin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert -size 4000x3000 gradient:navy-orange \
  \( -size 1000x750 plasma:fractal -seed 5 -resize 4000x3000\! \) -compose overlay -composite \
  -attenuate 0.2 +noise Gaussian -quality 92 photo.jpg
echo "photo.jpg: $(identify -format '%wx%h' photo.jpg), $(stat -c %s photo.jpg) bytes"

hyperfine -N --warmup 3 --runs 30 --export-json one.json \
  -n vexorin "$vexorin -q -o out.92i photo.jpg" \
  -n imagemagick "convert photo.jpg -resize 238x102 -colorspace Gray -dither FloydSteinberg -monochrome out.pbm" \
  -n djpeg "djpeg -scale 1/8 -outfile /dev/null photo.jpg"

mkdir batch out
for i in $(seq -w 1 100); do ln photo.jpg "batch/p$i.jpg"; done
hyperfine -N --warmup 1 --runs 5 --export-json batch.json \
  -n "batch, every core" "$vexorin -q -O out $(echo batch/*.jpg)" \
  -n "batch, -j 1" "$vexorin -q -j 1 -O out $(echo batch/*.jpg)"

# The ratios, from the means of this one run.
python3 - <<'PY'
import json
one = {r["command"]: r["mean"] for r in json.load(open("one.json"))["results"]}
batch = {r["command"]: r["mean"] for r in json.load(open("batch.json"))["results"]}
v = one["vexorin"]
print(f"vexorin {v*1000:.1f} ms, ImageMagick {one['imagemagick']*1000:.1f} ms, djpeg -scale 1/8 {one['djpeg']*1000:.1f} ms")
print(f"ImageMagick / vexorin = {one['imagemagick']/v:.1f} (goal >= 10)")
print(f"vexorin / djpeg = {v/one['djpeg']:.2f} (goal <= 2)")
# On a shared machine the processor time (user + system) of each is the steadier measure.
cpu = {r["command"]: r["user"] + r["system"] for r in json.load(open("one.json"))["results"]}
print(f"processor time: vexorin {cpu['vexorin']*1000:.1f} ms, ImageMagick {cpu['imagemagick']*1000:.1f} ms, "
      f"djpeg {cpu['djpeg']*1000:.1f} ms; ImageMagick / vexorin = {cpu['imagemagick']/cpu['vexorin']:.1f}, "
      f"vexorin / djpeg = {cpu['vexorin']/cpu['djpeg']:.2f}")
b, b1 = batch["batch, every core"], batch["batch, -j 1"]
cores = {r["command"]: r["user"] / r["mean"] for r in json.load(open("batch.json"))["results"]}
print(f"batch of 100: {b:.2f} s on every core, {b1:.2f} s on one: {b1/b:.1f} x, "
      f"{cores['batch, every core']:.1f} cores busy on average")
PY
