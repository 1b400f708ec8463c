#!/usr/bin/env bash
# Usage: completion.sh COMPLETION
# The completion as bash runs it: options after a dash, files for the paths and
# the map, nothing after an option that takes a number.
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bc=/usr/share/bash-completion/bash_completion
[ -f "$bc" ] || { echo "SKIP: bash-completion is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/disk" && touch "$work/disk/photos.zip" "$work/disk/photos.map" "$work/notes.txt"
cd "$work"

# complete WORDS...: what pressing Tab after the last word offers, one per line, sorted.
complete_words() {
  bash --norc --noprofile -c '
    . "$1"; . "$2"; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _copravo_cli copravo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$bc" "$completion" "$@"
}

status=0
expect() {
  local want=$1; shift
  local got; got=$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then echo "FAIL: copravo-cli ${*:2} <Tab>: got '$got', want '$want'"; status=1; fi
}
expect "--no-skip" copravo-cli --no-
expect "--scrape --sector-size --start-kb" copravo-cli --s
expect "--map" copravo-cli --quiet --ma
expect "disk/photos.map disk/photos.zip" copravo-cli disk/p
expect "disk/photos.map" copravo-cli --map disk/photos.m
expect "disk/photos.zip" copravo-cli disk/photos.zip disk/photos.z
expect "" copravo-cli --start-kb ""
# After "--" a dash begins a path, not an option.
touch -- -odd.img
expect "-odd.img" copravo-cli -- -o
expect "" copravo-cli --retries ""
# Registered for the program's name.
bash --norc --noprofile -c '. "$1"; . "$2"; complete -p copravo-cli' _ "$bc" "$completion" | grep -q _copravo_cli ||
  { echo "FAIL: the completion is not registered for copravo-cli"; status=1; }
exit $status
