#!/usr/bin/env bash
# The batch on many workers: pictures of every format and size, some that fail, converted with
# -j 8 into single files, into a group and back to PNG, each run equal byte for byte (files and
# lines) to the same run on one worker. `make tsan` runs this script with the program built
# under the thread sanitizer, which then also ends a run on the first data race it sees.
#   bash batch.sh PROGRAM BUILDDIR
set -euo pipefail

prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.bash"

needtools convert cmp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"

# Sixteen pictures of six formats and many sizes, each its own gradient and disc (so that no
# two files are alike), and three that fail: missing, not a picture, cut short.
mkdir "$work/pics"
formats=(png jpg gif webp bmp ppm)
for i in $(seq 0 15); do
  w=$((120 + i * 97 % 900)) h=$((80 + i * 61 % 700))
  convert -size "${w}x${h}" "gradient:rgb($((i * 15)),40,200)-rgb(250,$((i * 11)),20)" \
    -fill black -draw "circle $((w / 3)),$((h / 2)) $((w / 3 + 10 + i)),$((h / 2))" \
    "$work/pics/p$i.${formats[i % 6]}"
done
# Two PNGs of more than a megapixel, which a picture's decoder reads on two threads where the
# workers leave a core idle: 8-bit (read past libpng) and 16-bit (through libpng).
convert -size 1400x900 gradient:navy-orange -fill white -draw "circle 500,400 560,400" -depth 8 \
  "$work/pics/big8.png"
convert -size 1300x950 gradient:teal-pink -depth 16 "$work/pics/big16.png"
echo "not a picture" >"$work/pics/junk.png"
head -c 3000 "$work/pics/p4.bmp" >"$work/pics/cut.bmp"
pictures=()
for i in $(seq 0 15); do pictures+=("p$i.${formats[i % 6]}"); done
pictures+=(big8.png big16.png missing.jpg junk.png cut.bmp)

# One run in folder $work/$name-$jobs: status, lines and every file written.
run() {
  local name=$1 jobs=$2 dir="$work/$1-$2"
  shift 2
  mkdir "$dir"
  (cd "$work/pics" && "$prog" -j "$jobs" "$@" >"$dir/out" 2>"$dir/err") && echo 0 >"$dir/status" ||
    echo $? >"$dir/status"
  [ "$(cat "$dir/status")" != 66 ] || fail "$name: a data race: $(head -40 "$dir/err")"
}

same() {
  local name=$1
  [ "$(cat "$work/$name-8/status")" = "$(cat "$work/$name-1/status")" ] ||
    fail "$name: status $(cat "$work/$name-8/status") on 8 workers, $(cat "$work/$name-1/status") on one"
  diff -r "$work/$name-1" "$work/$name-8" >"$work/diff" ||
    fail "$name: 8 workers differ from one: $(head -20 "$work/diff")"
  pass "$name: 8 workers give what one gives"
}

for jobs in 1 8; do
  run files "$jobs" -O "$work/files-$jobs" "${pictures[@]}"
  run group "$jobs" --group "$work/group-$jobs/all.92g" "${pictures[@]:0:16}"
done
[ "$(cat "$work/files-1/status")" = 1 ] || fail "files: status $(cat "$work/files-1/status"), not 1"
[ "$(wc -l <"$work/files-1/err")" = 3 ] || fail "files: not three lines: $(cat "$work/files-1/err")"
[ "$(ls "$work/files-1"/*.92i | wc -l)" = 18 ] || fail "files: not 18 pictures"
same files
[ "$(cat "$work/group-1/status")" = 0 ] || fail "group: $(cat "$work/group-1/err")"
same group

mkdir "$work/back"
cp "$work/files-1"/*.92i "$work/back"
calcs=()
for f in "$work/back"/*.92i; do calcs+=("$(basename "$f")"); done
for jobs in 1 8; do
  mkdir "$work/png-$jobs"
  (cd "$work/back" && "$prog" -j "$jobs" --to-png -f -O "$work/png-$jobs" "${calcs[@]}" \
    >"$work/png-$jobs.out" 2>"$work/png-$jobs.err") ||
    fail "to-png -j $jobs: $(head -40 "$work/png-$jobs.err")"
done
diff -r "$work/png-1" "$work/png-8" >"$work/diff" || fail "to-png: 8 workers differ from one"
pass "to-png: 8 workers give what one gives"

echo "batch: $checks passed, 0 failed"
