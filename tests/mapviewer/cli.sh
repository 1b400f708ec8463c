#!/usr/bin/env bash
# Usage: cli.sh COPRAVO_MAP
# copravo-map from a shell: --png draws a known map to known colours without a
# display; bad options and maps fail with a message, and never leave a
# picture file behind or spoil an existing one.
set -u
prog=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { echo "FAIL: $*"; status=1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Two areas: the first half rescued, the second bad (ddrescue's own layout).
cat >good.map <<'MAP'
# Mapfile. Created by GNU ddrescue version 1.27
# current_pos  current_status  current_pass
0x00000000     +               1
#      pos        size  status
0x00000000  0x00000800  +
0x00000800  0x00000800  -
MAP

"$prog" --png out.png --size 64x8 good.map 2>err.txt || fail "--png exits with $?: $(cat err.txt)"
# 64x8 holds one row of eight cells of 8 pixels: four rescued, then four bad.
if command -v convert >/dev/null; then
  for x in 3 27 35 59; do
    got=$(convert out.png -format "%[hex:u.p{$x,3}]" info: 2>/dev/null | cut -c1-6)
    want=$([ "$x" -lt 32 ] && echo 0072B2 || echo D55E00)
    [ "$got" = "$want" ] || fail "pixel $x,3 of the picture is $got, not $want"
  done
fi
"$prog" --png default.png good.map || fail "--png without --size exits with $?"
file -b default.png | grep -q 'PNG image data, 800 x 400' || fail "default size: $(file -b default.png)"

# expect STATUS TEXT ARGS...: the exit status and a part of the message.
expect() {
  local want=$1 text=$2; shift 2
  "$prog" "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "copravo-map $*: status $got, want $want"
  grep -qF -- "$text" err.txt || fail "copravo-map $*: no '$text' in: $(cat err.txt)"
}
for size in 0x10 10x 10 axb 10x-5 16385x10 10x10x10; do
  expect 2 "--size takes" --png bad.png --size "$size" good.map
done
expect 2 "--size is the size of the --png picture" --size 10x10 good.map
expect 2 "no map file given" --png bad.png
expect 2 "needs a value" good.map --png
expect 2 "unknown option --bogus" --bogus good.map
expect 2 "one map at a time" good.map good.map
[ -e bad.png ] && fail "a refused command left bad.png"

printf '0x0 + 1\n0x0 0x800 +\n0x0 0x800 -\n' >overlap.map
echo "an earlier picture" >kept.png
expect 1 "line 3" --png kept.png overlap.map
expect 1 "does not exist" --png kept.png missing.map
[ "$(cat kept.png)" = "an earlier picture" ] || fail "a failed --png changed the existing picture"
expect 1 "cannot write" --png no/such/folder/out.png good.map
expect 1 "not a regular file" --png kept.png /dev/zero
mkfifo pipe.map
timeout 10 "$prog" --png kept.png pipe.map 2>err.txt
[ $? -eq 1 ] && grep -q "not a regular file" err.txt || fail "a pipe as the map: $(cat err.txt)"

# The window without a display: a message that points to --png, not an abort.
expect 1 "Run it inside a desktop session, or write the picture to a file with --png OUT" good.map
DISPLAY=:987 expect 1 "no display could be opened (DISPLAY=:987)" good.map

"$prog" --help | grep -q -- '--png OUT' || fail "--help does not show --png"
"$prog" --version | grep -qE '^copravo-map [0-9]' || fail "--version: $("$prog" --version)"
[ $status -eq 0 ] && echo "copravo-map from a shell is fine"
exit $status
