#!/usr/bin/env bash
# Starts lumisk-designer with nothing to open on the X display of with-xvfb.sh, draws a
# command on its new form through the X server's pointer, and keeps a screenshot before
# and after. Usage: screenshot.sh DESIGNER OUTPUT-PREFIX
set -u
designer=$1
prefix=$2
for tool in xdotool xwininfo import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

"$designer" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Untitled — lumisk-designer$' | head -n1)
if [ -z "$wid" ]; then echo "FAIL: no new form appeared"; exit 1; fi
sleep 1
info=$(xwininfo -id "$wid")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
w=$(awk '/Width:/ {print $2}' <<<"$info")
h=$(awk '/Height:/ {print $2}' <<<"$info")
import -window root -crop "${w}x${h}+$x+$y" "$prefix-new.png" || { echo "FAIL: screenshot"; exit 1; }
echo "screenshot: $prefix-new.png (${w}x$h)"

# The palette's first entry, then a drag in the middle of the window.
xdotool mousemove $((x + 50)) $((y + 47)) click 1
sleep 0.3
cx=$((x + w / 2)); cy=$((y + h / 2))
xdotool mousemove $((cx - 40)) $((cy - 15)) mousedown 1
sleep 0.1
xdotool mousemove $((cx)) $((cy)); sleep 0.1
xdotool mousemove $((cx + 40)) $((cy + 15)) mouseup 1
if ! timeout 10 xdotool search --sync --onlyvisible --name '^Untitled\* — lumisk-designer$' >/dev/null; then
  echo "FAIL: drawing a command did not change the form"; exit 1
fi
sleep 0.5
import -window root -crop "${w}x${h}+$x+$y" "$prefix-drawn.png"
echo "screenshot: $prefix-drawn.png"
