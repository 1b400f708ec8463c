#!/usr/bin/env bash
# Usage: completion.sh COMPLETION
# The completion as bash runs it, with and without the bash-completion package:
# options after a dash, files for the paths and the map, nothing after an
# option that takes a number.
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bc=/usr/share/bash-completion/bash_completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/disk" && touch "$work/disk/photos.zip" "$work/disk/photos.map" "$work/notes.txt" "$work/my card.img"
touch -- "$work/-odd.img"
cd "$work"

# A bare bash (root's shell on Debian loads no bash-completion), and one with
# the package loaded where it is installed.
setups=(bare)
if [ -f "$bc" ]; then setups+=(bash-completion); else echo "bash-completion is not installed: only a bare bash"; fi

# complete SETUP WORDS...: what pressing Tab after the last word offers, one per
# line, sorted; anything the completion prints on standard error is a failure.
complete_words() {
  local setup=$1; shift
  bash --norc --noprofile -c '
    [ "$1" = bare ] || . "$2"; . "$3"; shift 3
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _copravo_cli copravo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$setup" "$bc" "$completion" "$@" 2>"$work/stderr"
}

status=0
expect() {
  local want=$1; shift
  local setup got
  for setup in "${setups[@]}"; do
    got=$(complete_words "$setup" "$@" | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then echo "FAIL ($setup): copravo-cli ${*:2} <Tab>: got '$got', want '$want'"; status=1; fi
    if [ -s "$work/stderr" ]; then echo "FAIL ($setup): copravo-cli ${*:2} <Tab> printed: $(cat "$work/stderr")"; status=1; fi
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
expect "-odd.img" copravo-cli -- -o
expect "" copravo-cli --retries ""
# Registered for the program's name.
for setup in "${setups[@]}"; do
  bash --norc --noprofile -c '[ "$1" = bare ] || . "$2"; . "$3"; complete -p copravo-cli' _ "$setup" "$bc" "$completion" |
    grep -q _copravo_cli || { echo "FAIL ($setup): the completion is not registered for copravo-cli"; status=1; }
done

# Tab pressed in a real interactive bare bash, as a root shell on Debian has it.
if command -v tmux >/dev/null 2>&1; then
  sock="$work/tmux"
  tmux -S "$sock" new-session -d -x 200 -y 20 "env -i HOME=$work TERM=xterm PS1='$ ' bash --norc --noprofile"
  tmux -S "$sock" send-keys ". '$completion'" Enter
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
