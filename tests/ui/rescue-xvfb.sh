#!/usr/bin/env bash
# The thorough rescue as a person does it, on the X display of with-xvfb.sh:
# a plain copy of the FUSE damaged medium by a click on 复制, Yes to the
# question, the rescue window, a click on its 停止, 复制 again to continue,
# the end; the map checked with ddrescuelog. Screenshots of each step are
# kept in OUTDIR. Usage: rescue-xvfb.sh PROGRAM BADFS OUTDIR
set -u
program=$1
badfs=$2
out=$3
for tool in xdotool xwininfo import ddrescuelog fusermount3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$badfs" ] || { echo "SKIP: the FUSE fixture was not built"; exit 77; }
[ -r /dev/fuse ] && [ -w /dev/fuse ] || { echo "SKIP: /dev/fuse cannot be used here"; exit 77; }
mkdir -p "$out"

work=$(mktemp -d)
pid= fspid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  fusermount3 -u "$work/medium" 2>/dev/null
  [ -n "$fspid" ] && wait "$fspid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((1024 * 1024)) /dev/urandom >"$work/backing.bin"
mkdir "$work/medium"
# Two damaged places; each failing read takes 200 ms, as on a dying disk.
"$badfs" --backing "$work/backing.bin" --bad 300000-340000 --bad 700000-700001 \
  --fail-delay-ms 200 "$work/medium" &
fspid=$!
for _ in $(seq 1 100); do [ -e "$work/medium/image" ] && break; sleep 0.05; done
[ -e "$work/medium/image" ] || { echo "SKIP: cannot mount the FUSE fixture"; exit 77; }

dest=$work/rescued.bin
mkdir -p "$XDG_CONFIG_HOME/Copravo"
printf '[Copy]\nFrom=%s\nTo=%s\n' "$work/medium/image" "$dest" >"$XDG_CONFIG_HOME/Copravo/Copy.ini"

fail=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fail=1; }
geometry() { # window id -> "x y w h"
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                           /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
click() { xdotool mousemove --sync "$1" "$2" click 1; }
shot() { import -window root "$out/$1.png" && echo "screenshot: $out/$1.png"; }
wait_for() { # seconds condition...
  local t=$1; shift
  for _ in $(seq 1 $((t * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

"$program" &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Copravo V1\.0$' | head -n1)
[ -n "$main" ] || { echo "FAIL: no main window"; exit 1; }
sleep 0.5
read -r mx my _ _ <<<"$(geometry "$main")"
# 复制: 2040, 120, 975 x 855 twips.
click $((mx + 136 + 32)) $((my + 8 + 28))

question=$(timeout 30 xdotool search --sync --onlyvisible --name '^Copravo$' | head -n1)
[ -n "$question" ] && ok "the question after the plain copy" || { bad "no question appeared"; exit 1; }
sleep 0.5
shot rescue-1-question
xdotool key --window "$question" Return   # Yes is the default button

rescue=$(timeout 20 xdotool search --sync --onlyvisible --name '^Copravo - rescue$' | head -n1)
[ -n "$rescue" ] && ok "the rescue window" || { bad "no rescue window"; exit 1; }
sleep 1.5
shot rescue-2-running
[ -f "$dest.map" ] && ok "the map beside the destination" || bad "no map at $dest.map"

# 停止, at the bottom right of the rescue window.
read -r rx ry rw rh <<<"$(geometry "$rescue")"
click $((rx + rw - 11 - 32)) $((ry + rh - 11 - 28))
if wait_for 30 xdotool search --onlyvisible --name '^Copravo V1\.0$' >/dev/null; then
  ok "the rescue stopped"
else
  bad "the rescue did not stop"
fi
sleep 0.5
shot rescue-3-stopped
if ddrescuelog -l'?*/' "$dest.map" 2>/dev/null | grep -q .; then
  ok "the saved map has work left"
else
  bad "the map was finished before the stop took effect"
fi

# 复制 again continues the rescue and finishes it (the rescue window, over the
# main window, is moved aside first: there is no window manager to raise one).
xdotool windowmove --sync "$rescue" 820 0
sleep 0.3
shot rescue-3b-main
click $((mx + 136 + 32)) $((my + 8 + 28))
sleep 0.5
done_reading() { [ -z "$(ddrescuelog -l'?*/' "$dest.map" 2>/dev/null)" ]; }
finished() { done_reading && xdotool search --onlyvisible --name '^Copravo V1\.0$' >/dev/null; }
if wait_for 120 finished; then ok "the continued rescue finished"; else bad "the continued rescue did not finish"; fi
sleep 1
shot rescue-4-end

# What is left is bad sectors only, where the medium fails.
badsectors=$(ddrescuelog -b512 -l- "$dest.map" | wc -l)
if [ "$badsectors" -ge 2 ] && [ "$badsectors" -le 82 ]; then
  ok "ddrescuelog: $badsectors bad sectors"
else
  bad "ddrescuelog: $badsectors bad sectors"
fi
exit $fail
