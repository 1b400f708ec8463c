#!/usr/bin/env bash
# Usage: startup.sh COPRAVO (on a display of its own: tests/with-xvfb.sh)
# What the program says as it starts: a platform plugin that is not there is
# named as such (the display works), and a missing XDG_RUNTIME_DIR is set up
# quietly rather than warned about on every start.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

QT_QPA_PLATFORM=bogus "$program" >"$work/out" 2>"$work/err"
code=$?
[ $code -eq 1 ] || fail "an unknown platform plugin ended with status $code, not 1"
grep -q 'Qt platform plugin "bogus" was not found (QT_QPA_PLATFORM=bogus)' "$work/err" ||
  fail "the unknown plugin is not named: $(cat "$work/err")"
grep -q 'offscreen' "$work/err" || fail "the plugins there are are not listed: $(cat "$work/err")"
grep -q 'no display' "$work/err" && fail "the display is blamed for a missing plugin: $(cat "$work/err")"

# Runs the window for a moment without XDG_RUNTIME_DIR and prints what it said.
start_without_runtime_dir() {
  env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" "$program" >"$work/out" 2>"$work/err" &
  local pid=$!
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "the window ended at once: $(cat "$work/err")"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
}
user=$(id -un)
folder="$work/tmp/runtime-$user"
mkdir -p "$work/tmp"
for setup in missing too-open; do
  rm -rf "$folder"
  [ $setup = too-open ] && mkdir -m 0755 "$folder"
  start_without_runtime_dir
  grep -q 'XDG_RUNTIME_DIR\|runtime directory' "$work/err" && fail "($setup) Qt warned: $(cat "$work/err")"
  [ "$(stat -c %a "$folder" 2>/dev/null)" = 700 ] || fail "($setup) $folder is not a private folder: $(ls -ld "$folder" 2>&1)"
done
# A folder of that name that is not a folder of ours is not taken.
rm -rf "$folder"; mkdir -m 0700 "$work/elsewhere"; ln -s "$work/elsewhere" "$folder"
start_without_runtime_dir
[ -L "$folder" ] || fail "the symbolic link was replaced"
[ $status -eq 0 ] && echo "start-up messages fine"
exit $status
