#!/usr/bin/env bash
# Starts the program on the X display of with-xvfb.sh, takes a screenshot of
# the screen and checks the window on it: its size, its background, a button
# face. Usage: screenshot.sh PROGRAM OUTPUT.png
set -u
program=$1
png=$2
for tool in xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

"$program" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Copravo V1\.0$' | head -n1)
if [ -z "$wid" ]; then echo "FAIL: no window titled 'Copravo V1.0' appeared"; exit 1; fi
sleep 1   # let the first paint reach the server
import -window root "$png" || { echo "FAIL: screenshot"; exit 1; }
echo "screenshot: $png"

info=$(xwininfo -id "$wid")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
w=$(awk '/Width:/ {print $2}' <<<"$info")
h=$(awk '/Height:/ {print $2}' <<<"$info")
echo "window $wid at $x,$y size ${w}x$h"

fail=0
check() { # what expected actual
  if [ "$2" = "$3" ]; then echo "ok   $1: $3"; else echo "FAIL $1: expected $2, got $3"; fail=1; fi
}
pixel() { # x y (window coordinates) -> RRGGBB
  convert "$png" -format "%[hex:p{$((x + $1)),$((y + $2))}]" info: | cut -c1-6
}

# 6075 x 5055 twips, 15 twips to a pixel.
check "client size" "405x337" "${w}x$h"
# The form's background &H00E0E0E0&, left of the first button and between two frames.
check "background at 3,3" "E0E0E0" "$(pixel 3 3)"
check "background at 200,116" "E0E0E0" "$(pixel 200 116)"
# The check box and the frames carry the same colour.
check "check box at 300,100" "E0E0E0" "$(pixel 300 100)"
check "frame inside at 200,230" "E0E0E0" "$(pixel 200 230)"
# The silver skin of cmdCopy (2040, 120, 975 x 855 twips: 136, 8, 65 x 57 px):
# its face is neither the form's background nor empty.
face=$(pixel 140 60)
if [ "$face" = "E0E0E0" ] || [ "$face" = "000000" ] || [ "$face" = "FFFFFF" ]; then
  echo "FAIL button face at 140,60: $face"; fail=1
else
  echo "ok   button face at 140,60: $face"
fi
exit $fail
