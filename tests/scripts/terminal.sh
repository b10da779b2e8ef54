#!/usr/bin/env bash
# The terminal display for real: the program in a pane of a private tmux server, driven by
# send-keys, its screens taken with capture-pane -e, turned back into pictures by tcells.cpp and
# compared pixel for pixel with the frames that the stream display writes for the same keys.
# Afterwards the pane's terminal must be as it was: canonical input with echo, the cursor shown,
# the alternate screen left; also when SIGINT (Ctrl-C), SIGTERM or SIGHUP ends the program.
#   bash terminal.sh PROGRAM BUILDDIR
set -euo pipefail

prog=$(realpath "$1")
build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.bash"


needtools tmux convert compare identify cmp c++ stty
for f in ti92.dat vexorin.tpk; do
  [ -f "$build/data/$f" ] || fail "$build/data/$f is missing: build the data first"
done

work=$(mktemp -d)
sock="vexorin-terminal-$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

c++ -std=c++20 -O1 -Wall -Wextra -Werror "$here/tcells.cpp" -o "$work/tcells"

# The bitmap: a black block at the top left (a flip would move it), a grey of 169 that the
# threshold's first step down turns light, an orange disc (two channels below 170: dark), and a
# line one pixel wide that a reduced picture must not lose.
bitmap() {
  convert -size 200x100 xc:white -fill black -draw 'rectangle 4,4 60,40' \
    -fill 'rgb(169,169,169)' -draw 'rectangle 80,20 150,80' \
    -fill 'rgb(255,150,40)' -draw 'circle 170,70 170,90' \
    -fill black -draw 'line 187,10 187,90' -type TrueColor "BMP3:$1/cat.bmp"
}
linex=$((38 + 187)) linetop=$((23 + 10)) linebottom=$((23 + 90))

# --- what the screens must show ------------------------------------------------------------------

streamframes 'lcat\n-is\033'
for n in 1 2 3 4 5; do
  [ -f "$work/frames/000$n.png" ] || fail "the stream run wrote no frame $n"
  # 1:1 in a 330 x 110 pane: 5 columns and 5 rows of black around the frame.
  convert "$work/frames/000$n.png" -background black -gravity center -extent 330x220 \
    "$work/want/$n.ppm"
done
! cmp -s "$work/frames/0002.png" "$work/frames/0003.png" || fail "'-' changes nothing: a bad fixture"
! cmp -s "$work/frames/0003.png" "$work/frames/0004.png" || fail "'i' changes nothing: a bad fixture"
[ -s "$work/stream/cat.92i" ] || fail "the stream run saved no cat.92i"
farewell=$(tail -n1 "$work/stream/out")
farewell=${farewell##*>}  # the stream display echoes nothing: the last line follows the prompt

# --- the pane ------------------------------------------------------------------------------------

cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g escape-time 0
set -g remain-on-exit on
EOF

# The pane runs the program, then records how it ended and what the terminal's modes are. A trap
# (not an ignore, which the program would inherit) keeps the shell alive through a Ctrl-C.
# Usage: start NAME [ARGS...]; the program's folder is $work/NAME.
start() {
  local dir="$work/$1" args=""
  [ $# -gt 1 ] && args=$(printf ' %q' "${@:2}")
  mkdir "$dir"
  bitmap "$dir"
  cp "$build/data/ti92.dat" "$build/data/vexorin.tpk" "$dir"
  cat >"$dir/pane.sh" <<EOF
trap 'true' INT
cd "$dir"
( echo \$BASHPID >pid; VEXORIN_DISPLAY=terminal exec "$prog"$args 2>err )
echo \$? >status.tmp
stty -a >stty.txt
mv status.tmp status
exec sleep 600
EOF
  tm -f "$work/tmux.conf" new-session -d -s "$1" -x 330 -y 110 "bash $dir/pane.sh"
  cd "$dir"
}

# Waits up to 10 s for `test` (a command) to hold.
waitfor() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

alternate() { [ "$(tm display -p -t "$session" '#{alternate_on}')" = "$1" ]; }

# The pane's cells as a picture equal to `want`; on failure the last capture is kept.
same() {
  tm capture-pane -p -e -N -t "$session" >capture || return 1
  "$work/tcells" "$1" "$2" <capture >shot.ppm 2>tcells.err || return 1
  differ=$(compare -metric AE shot.ppm "$3" null: 2>&1)
}
shows() {
  local what=$1
  shift
  differ="no capture"
  waitfor "$what" same "$@" && {
    pass "$session: $what"
    return 0
  }
  cp shot.ppm "$build/terminal-failed.ppm" 2>/dev/null || true
  fail "$session: $what: the pane does not show it ($differ pixels differ, $(cat tcells.err);" \
    "see $build/terminal-failed.ppm)"
}

# The pane's text screen holds the line `line`.
hasline() { tm capture-pane -p -t "$session" | grep -qxF -- "$1"; }
showsline() {
  waitfor "$1" hasline "$1" || fail "$session: no line \"$1\" in: $(tm capture-pane -p -t "$session")"
  pass "$session: the line \"$1\""
}

# The program ended with `status`, and the terminal is as a shell wants it.
ended() {
  local status=$1
  waitfor "the end" test -f status || fail "$session: the program did not end"
  [ "$(cat status)" = "$status" ] || fail "$session: exit status $(cat status), not $status: $(cat err)"
  for mode in icanon echo isig icrnl opost; do
    grep -qw -- "$mode" stty.txt || fail "$session: $mode is not back: $(cat stty.txt)"
    ! grep -qw -- "-$mode" stty.txt || fail "$session: -$mode is left: $(cat stty.txt)"
  done
  alternate 0 || fail "$session: still on the alternate screen"
  [ "$(tm display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "$session: the cursor is hidden"
  pass "$session: ended with status $status, the terminal restored"
}

# --- keys all the way: the title, 'l', a typed name, the preview, '-', 'i', 's', Esc ------------

session=keys
start keys
shows "the title screen, 1:1" 330 110 "$work/want/1.ppm"
tm send-keys -t keys l
waitfor "text mode" alternate 0 || fail "keys: 'l' leaves graphics mode on"
showsline "filename(.bmp)>"
tm send-keys -t keys -l cax
tm send-keys -t keys BSpace
tm send-keys -t keys -l t
showsline "filename(.bmp)>cat"
tm send-keys -t keys Enter
shows "the preview" 330 110 "$work/want/2.ppm"
# Half the size: every cell two pixels' worth, no room to spare, the one-pixel line still there.
tm resize-window -t keys -x 160 -y 50
reduced() {
  same 160 50 "$work/want/2.ppm" || true # only for its capture
  [ "$(identify -format '%wx%h' shot.ppm)" = 160x100 ] || return 1
  # The black around a 1:1 frame must be gone: the top left cell is the background's.
  [ "$(convert shot.ppm -format '%[pixel:p{0,0}]' info:)" != 'srgb(0,0,0)' ] || return 1
  local column
  column=$(convert shot.ppm -crop "1x$(((linebottom - linetop) / 2))+$((linex / 2))+$(((linetop + 1) / 2))" \
    -format '%[fx:maxima.intensity]' info:)
  [ "$column" = 0 ]
}
waitfor "the reduced frame" reduced ||
  fail "keys: after a resize to 160 x 50 the frame is not reduced with its thin line kept"
pass "keys: redrawn at half size on a resize, the thin line kept"
tm resize-window -t keys -x 330 -y 110
shows "redrawn 1:1 on a resize back" 330 110 "$work/want/2.ppm"

tm send-keys -t keys -l -- -
shows "the preview after '-'" 330 110 "$work/want/3.ppm"
tm send-keys -t keys i
shows "the preview after 'i'" 330 110 "$work/want/4.ppm"
tm send-keys -t keys s
waitfor "the save" cmp -s cat.92i "$work/stream/cat.92i" ||
  fail "keys: cat.92i is not the one the same keys save"
pass "keys: 's' saved cat.92i"
shows "the preview after 's'" 330 110 "$work/want/5.ppm"

# A save that fails in graphics mode is told on the bottom row, below the frame.
rm cat.92i
mkdir cat.92i
tm send-keys -t keys s
bottomrow() { tm capture-pane -p -t keys | tail -n1 | grep -q '^cat\.92i was not saved: '; }
waitfor "the failed save" bottomrow ||
  fail "keys: the failed save is not on the bottom row: $(tm capture-pane -p -t keys | tail -n1)"
pass "keys: a failed save told on the bottom row"

tm send-keys -t keys Escape
ended 0
showsline "filename(.bmp)>cat"
showsline "$farewell"

# --- the live preview: vexorin --show -----------------------------------------------------------

# The stream display's frames for the same keys are what the pane must show: the first picture,
# the next method ('d': threshold), inverted, saved.
# The converter's picture is the script's bitmap as a PNG, in a folder of its own: each run
# saves into its own folder (-O).
mkdir "$work/showpicture" "$work/showstream" "$work/showframes"
bitmap "$work/showpicture"
convert "$work/showpicture/cat.bmp" "PNG24:$work/showpicture/cat.png"
picture=$work/showpicture/cat.png
(cd "$work/showstream" && printf 'dis\033' |
  VEXORIN_DISPLAY=stream VEXORIN_FRAMES="$work/showframes" "$prog" --show -O . "$picture" \
    >out 2>err) ||
  fail "show: the stream run failed: $(cat "$work/showstream/err")"
for n in 1 2 3 4; do
  convert "$work/showframes/000$n.png" -background black -gravity center -extent 330x220 \
    "$work/want/show$n.ppm"
done
! cmp -s "$work/showframes/0001.png" "$work/showframes/0002.png" || fail "show: 'd' changes nothing"
session=show
start show --show -O . "$picture"
shows "the first picture, 1:1" 330 110 "$work/want/show1.ppm"
tm send-keys -t show d
shows "the next method after 'd'" 330 110 "$work/want/show2.ppm"
tm send-keys -t show i
shows "inverted after 'i'" 330 110 "$work/want/show3.ppm"
tm send-keys -t show s
shows "saved after 's'" 330 110 "$work/want/show4.ppm"
waitfor "the save" cmp -s cat.92i "$work/showstream/cat.92i" ||
  fail "show: cat.92i is not the one the stream run saved"
pass "show: 's' saved the stream run's cat.92i"
tm send-keys -t show Escape
ended 0

# --- the signals that end a program --------------------------------------------------------------

for how in INT TERM HUP; do
  session=signal-$how
  start "$session"
  shows "the title screen" 330 110 "$work/want/1.ppm"
  if [ "$how" = INT ]; then
    tm send-keys -t "$session" C-c
  else
    kill "-$how" "$(cat pid)"
  fi
  ended $((128 + $(kill -l "$how")))
done

echo "terminal: $checks passed, 0 failed"
