#!/usr/bin/env bash
# Usage: completion.sh COMPLETIONDIR
# The completions as bash runs them: options after a dash, files for the paths and
# the map, nothing after an option that takes a number.
set -u
completions=$(cd "$1" && pwd)
bc=/usr/share/bash-completion/bash_completion
[ -f "$bc" ] || { echo "SKIP: bash-completion is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/disk" && touch "$work/disk/photos.zip" "$work/disk/photos.map" "$work/notes.txt"
cd "$work"

# complete PROGRAM WORDS...: what pressing Tab after the last word offers, one per
# line, sorted (WORDS begin with the program's name).
complete_words() {
  local program=$1; shift
  bash --norc --noprofile -c '
    . "$1"; . "$2"; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "_${1//-/_}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$bc" "$completions/$program" "$@"
}

status=0
expect() {
  local want=$1; shift
  local got; got=$(complete_words "$1" "$@" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then echo "FAIL: ${*} <Tab>: got '$got', want '$want'"; status=1; fi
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
# copravo-map: its options, maps first, PNG files for the picture, nothing for a size.
touch disk/photos.png
expect "--png" copravo-map --p
expect "--size" copravo-map --png out.png --s
expect "disk/photos.map" copravo-map disk/p
expect "disk/photos.png" copravo-map --png disk/p
expect "" copravo-map --png x.png --size ""
expect "notes.txt" copravo-map no
# Each registered for its program's name.
for program in copravo-cli copravo-map; do
  bash --norc --noprofile -c '. "$1"; . "$2"; complete -p "$3"' _ "$bc" "$completions/$program" "$program" |
    grep -q "_${program//-/_}" || { echo "FAIL: the completion is not registered for $program"; status=1; }
done
exit $status
