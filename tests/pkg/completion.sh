#!/usr/bin/env bash
# Usage: completion.sh COMPLETIONDIR
# The completions as bash runs them, with and without the bash-completion
# package: options after a dash, files for the paths and the map, nothing after
# an option that takes a number.
set -u
completions=$(cd "$1" && pwd)
bc=/usr/share/bash-completion/bash_completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/disk" && touch "$work/disk/photos.zip" "$work/disk/photos.map" "$work/notes.txt" "$work/my card.img"
cd "$work"

# A bare bash (root's shell on Debian loads no bash-completion), and one with
# the package loaded where it is installed.
setups=(bare)
if [ -f "$bc" ]; then setups+=(bash-completion); else echo "bash-completion is not installed: only a bare bash"; fi

# complete SETUP PROGRAM WORDS...: what pressing Tab after the last word offers,
# one per line, sorted (WORDS begin with the program's name); what the
# completion prints on standard error goes to $work/stderr.
complete_words() {
  local setup=$1 program=$2; shift 2
  bash --norc --noprofile -c '
    [ "$1" = bare ] || . "$2"; . "$3"; shift 3
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "_${1//-/_}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$setup" "$bc" "$completions/$program" "$@" 2>"$work/stderr"
}

status=0
expect() {
  local want=$1; shift
  local setup got
  for setup in "${setups[@]}"; do
    got=$(complete_words "$setup" "$1" "$@" | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then echo "FAIL ($setup): ${*} <Tab>: got '$got', want '$want'"; status=1; fi
    if [ -s "$work/stderr" ]; then echo "FAIL ($setup): ${*} <Tab> printed: $(cat "$work/stderr")"; status=1; fi
  done
}
expect "--no-skip" copravo-cli --no-
expect "--scrape --sector-size --start-kb" copravo-cli --s
expect "--map" copravo-cli --quiet --ma
expect "disk/photos.map disk/photos.zip" copravo-cli disk/p
expect "disk/photos.map" copravo-cli --map disk/photos.m
expect "disk/photos.zip" copravo-cli disk/photos.zip disk/photos.z
expect "my card.img" copravo-cli my
expect "" copravo-cli --start-kb ""
# After "--" a dash begins a path, not an option.
touch -- -odd.img
expect "-odd.img" copravo-cli -- -o
expect "" copravo-cli --retries ""
# copravo-map: its options, maps first, PNG files for the picture, nothing for a size.
touch disk/photos.png
expect "--png" copravo-map --p
expect "--size" copravo-map --png out.png --s
expect "disk/photos.map" copravo-map disk/p
expect "disk/photos.png" copravo-map --png disk/p
expect "" copravo-map --png x.png --size ""
expect "notes.txt" copravo-map no
# Each registered for its program's name.
for setup in "${setups[@]}"; do
  for program in copravo-cli copravo-map; do
    bash --norc --noprofile -c '[ "$1" = bare ] || . "$2"; . "$3"; complete -p "$4"' _ "$setup" "$bc" \
      "$completions/$program" "$program" |
      grep -q "_${program//-/_}" || { echo "FAIL ($setup): the completion is not registered for $program"; status=1; }
  done
done

# Tab pressed in a real interactive bare bash, as a root shell on Debian has it.
if command -v tmux >/dev/null 2>&1; then
  sock="$work/tmux"
  tmux -S "$sock" new-session -d -x 200 -y 20 "env -i HOME=$work TERM=xterm PS1='$ ' bash --norc --noprofile"
  tmux -S "$sock" send-keys ". '$completions/copravo-cli'" Enter
  tmux -S "$sock" send-keys "copravo-cli --sc" Tab
  screen=""
  for _ in $(seq 1 50); do
    screen=$(tmux -S "$sock" capture-pane -p)
    grep -q -- 'copravo-cli --scrape' <<<"$screen" && break
    sleep 0.1
  done
  tmux -S "$sock" kill-server 2>/dev/null
  grep -q -- 'copravo-cli --scrape' <<<"$screen" || { echo "FAIL (interactive bare bash): Tab gave: $screen"; status=1; }
  grep -q 'command not found' <<<"$screen" && { echo "FAIL (interactive bare bash): $screen"; status=1; }
else
  echo "tmux is not installed: no interactive check"
fi
exit $status
