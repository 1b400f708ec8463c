#!/usr/bin/env bash
# copravo-map on the X display of with-xvfb.sh: a map half rescued and half
# bad is drawn in those two colours in equal parts, and the screenshot is kept.
# Usage: screenshot.sh COPRAVO_MAP OUTPUT.png
set -u
program=$1
png=$2
for tool in xdotool import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
cat >"$work/halves.map" <<'MAP'
# Mapfile. Created by GNU ddrescue version 1.27
0x00400000     +               1
0x00000000  0x00400000  +
0x00400000  0x00400000  -
MAP
"$program" "$work/halves.map" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^halves\.map - Copravo map$' | head -n1)
[ -n "$wid" ] || { echo "FAIL: no window titled 'halves.map - Copravo map' appeared"; exit 1; }
sleep 1 # let the first paint reach the server
import -window root "$png" || { echo "FAIL: screenshot"; exit 1; }
echo "screenshot: $png"

count() { convert "$png" -fill black +opaque "#$1" -fill white -opaque "#$1" -format '%[fx:int(mean*w*h)]' info:; }
rescued=$(count 0072B2)
bad=$(count D55E00)
echo "rescued pixels $rescued, bad pixels $bad"
# The legend's swatches and the totals' marks add a few of each.
[ "$rescued" -gt 20000 ] && [ "$bad" -gt 20000 ] || { echo "FAIL: the picture is not on the screen"; exit 1; }
diff=$((rescued > bad ? rescued - bad : bad - rescued))
[ $((diff * 20)) -lt "$rescued" ] || { echo "FAIL: the halves differ: $rescued against $bad"; exit 1; }
exit 0
