#!/usr/bin/env bash
# Signals from outside end the window as its close does, on the X display of
# with-xvfb.sh: idle, during a plain copy of a slow FUSE medium, and during
# the rescue that follows it. Each time the program ends with status 0, the
# paths stay in Copy.ini and the destination keeps the source's bytes; the
# rescue's map is saved and readable. Usage: signals.sh PROGRAM BADFS
set -u
program=$1
badfs=$2
for tool in xdotool xwininfo ddrescuelog fusermount3 cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$badfs" ] || { echo "SKIP: the FUSE fixture was not built"; exit 77; }
[ -r /dev/fuse ] && [ -w /dev/fuse ] || { echo "SKIP: /dev/fuse cannot be used here"; exit 77; }

work=$(mktemp -d)
pid= fspid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  fusermount3 -u "$work/medium" 2>/dev/null
  [ -n "$fspid" ] && wait "$fspid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Job control: a shell without it starts background programs with SIGINT
# ignored, which the program rightly leaves so.
set -m
head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/backing.bin"
mkdir "$work/medium"
# Every read takes 5 ms and the damaged place 300 ms a failing read, so both
# jobs are still running when the signal comes.
"$badfs" --backing "$work/backing.bin" --bad 2000000-2100000 --delay-ms 5 --fail-delay-ms 300 "$work/medium" &
fspid=$!
for _ in $(seq 1 100); do [ -e "$work/medium/image" ] && break; sleep 0.05; done
[ -e "$work/medium/image" ] || { echo "SKIP: cannot mount the FUSE fixture"; exit 77; }

ini=$XDG_CONFIG_HOME/Copravo/Copy.ini
dest=$work/rescued.bin
mkdir -p "$(dirname "$ini")"

fail=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fail=1; }
wait_for() { # seconds condition...
  local t=$1; shift
  for _ in $(seq 1 $((t * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
start() {
  printf '[Copy]\nFrom=%s\nTo=%s\n' "$work/medium/image" "$dest" >"$ini"
  "$program" 2>"$work/err" &
  pid=$!
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Copravo V1\.0$' | head -n1)
  [ -n "$main" ] || { echo "FAIL: no main window: $(cat "$work/err")"; exit 1; }
  sleep 0.5
}
copy_click() {
  local x y
  read -r x y <<<"$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')"
  xdotool mousemove --sync $((x + 136 + 32)) $((y + 8 + 28)) click 1   # 复制
}
# signal, what ran -> the program ended by itself with 0, paths kept
ends_cleanly() {
  kill -"$1" "$pid"
  local code=none
  if wait_for 30 eval '! kill -0 "$pid" 2>/dev/null'; then wait "$pid"; code=$?; fi
  pid=
  [ "$code" = 0 ] && ok "SIG$1 $2: ended with status 0" || bad "SIG$1 $2: status $code: $(cat "$work/err")"
  grep -qF "From=$work/medium/image" "$ini" && grep -qF "To=$dest" "$ini" &&
    ok "SIG$1 $2: the paths are kept" || bad "SIG$1 $2: Copy.ini lost its paths: $(cat "$ini")"
}
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
same_prefix() { # the destination holds the source's bytes up to its first blank data
  local n; n=$(size "$dest"); [ "$n" -gt 2000000 ] && n=2000000
  cmp -s -n "$n" "$work/backing.bin" "$dest"
}

start
ends_cleanly TERM "while idle"

rm -f "$dest" "$dest.map"
start
copy_click
wait_for 20 eval '[ "$(size "$dest")" -gt 100000 ]' || bad "the plain copy did not start"
ends_cleanly HUP "during the plain copy"
n=$(size "$dest")
[ "$n" -gt 0 ] && [ "$n" -lt 4194304 ] && ok "the copy stopped part-way ($n bytes)" || bad "the copy was not stopped part-way ($n bytes)"
same_prefix && ok "the destination holds the source's bytes" || bad "the destination differs from the source"

# The plain copy to its end, Yes to the question, then the signal during the rescue.
start
copy_click
question=$(timeout 60 xdotool search --sync --onlyvisible --name '^Copravo$' | head -n1)
[ -n "$question" ] || { bad "no question after the plain copy"; exit 1; }
sleep 0.3
xdotool key --window "$question" Return
rescue=$(timeout 20 xdotool search --sync --onlyvisible --name '^Copravo - rescue$' | head -n1)
[ -n "$rescue" ] || { bad "no rescue window"; exit 1; }
sleep 1
ends_cleanly INT "during the rescue"
ddrescuelog -t "$dest.map" >/dev/null 2>&1 && ok "the map is saved and readable" || bad "the map cannot be read"
if ddrescuelog -l'?*/' "$dest.map" 2>/dev/null | grep -q .; then
  ok "the map still has work left: the rescue was stopped, not finished"
else
  bad "the rescue finished before the signal took effect"
fi
cmp -s -n 2000000 "$work/backing.bin" "$dest" && ok "the rescued bytes before the damage are the source's" ||
  bad "the destination lost bytes before the damage"
exit $fail
