#!/usr/bin/env bash
# Usage: readme-example.sh MANUAL BUILD_DIR
# The manual's worked example of the rescue, pasted into an interactive bash on a
# terminal at the top of a tree whose build is BUILD_DIR: what the terminal shows
# must be the manual's printed output, but for times, dates and process numbers
# (and the shell's notice that the fixture ended, which comes when it comes).
set -u
readme=$1 build=$2
for tool in tmux fusermount3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$build/bin/copravo-badfs" ] || { echo "SKIP: the FUSE fixture was not built"; exit 77; }
[ -r /dev/fuse ] && [ -w /dev/fuse ] || { echo "SKIP: /dev/fuse cannot be used here"; exit 77; }
work=$(mktemp -d)
sock="$work/tmux"
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null
  for _ in $(seq 1 50); do [ -e "$sock" ] || break; sleep 0.1; done
  for mnt in "$work"/tmp/*/card; do mountpoint -q "$mnt" 2>/dev/null && fusermount3 -u "$mnt"; done
  rm -rf "$work"
}
trap cleanup EXIT

# Where FUSE is there but cannot mount (a container), the example would wait forever.
mkdir "$work/probe"
head -c 4096 /dev/zero >"$work/probe.bin"
"$build/bin/copravo-badfs" --backing "$work/probe.bin" "$work/probe" >/dev/null 2>&1 &
probe=$!
for _ in $(seq 1 50); do [ -e "$work/probe/image" ] && break; sleep 0.1; done
if [ -e "$work/probe/image" ]; then
  fusermount3 -u "$work/probe"; wait "$probe"
else
  kill "$probe" 2>/dev/null; wait "$probe" 2>/dev/null
  echo "SKIP: the FUSE fixture cannot be mounted here"; exit 77
fi

# The two blocks after the heading: the commands, then what they print.
awk '/^### A worked example/ {on = 1} on && /^```sh$/ {grab = 1; next} grab && /^```$/ {exit} grab' "$readme" >"$work/commands"
awk '/^### A worked example/ {on = 1} on && /^```console$/ {grab = 1; next} grab && /^```$/ {exit} grab' "$readme" >"$work/printed"
[ -s "$work/commands" ] && [ -s "$work/printed" ] || { echo "FAIL: $readme has no worked example"; exit 1; }

# The top of a source tree, as far as the commands see it.
mkdir "$work/tree" "$work/tmp"
ln -s "$(cd "$build" && pwd)" "$work/tree/build"
tmux -S "$sock" new-session -d -x 250 -y 100 -c "$work/tree" \
  "env -i HOME=$work TMPDIR=$work/tmp TERM=xterm PATH=/usr/sbin:/usr/bin:/sbin:/bin PS1='$ ' bash --norc --noprofile"
screen() { tmux -S "$sock" capture-pane -p -J -S -200 | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# Waits until the shell shows its prompt and nothing changes for a moment.
settle() {
  local last="" now
  for _ in $(seq 1 200); do
    now=$(screen)
    [ "$now" = "$last" ] && [[ $(tail -n1 <<<"$now") == '$ ' || $(tail -n1 <<<"$now") == '$' ]] && return
    last=$now
    sleep 0.1
  done
}
settle
while IFS= read -r line; do
  tmux -S "$sock" send-keys -l "$line"
  tmux -S "$sock" send-keys Enter
  settle
done <"$work/commands"
screen | sed '$d' >"$work/shown"

normal() {
  sed -E -e 's/,Time [0-9]+ Millisecond/,Time N Millisecond/' -e 's/^Average Speed: .*/Average Speed: S/' \
         -e 's/^(# (Start|Current) time: +).*/\1T/' -e 's/^\[1\] [0-9]+$/[1] P/' -e 's/[[:space:]]+$//' \
         -e '/^\[1\]\+ +Done /d' "$1"
}
if ! diff -u <(normal "$work/printed") <(normal "$work/shown"); then
  echo "FAIL: the worked example prints otherwise than the manual says (- manual, + terminal)"
  exit 1
fi
echo "the worked example prints what the manual shows"
