#!/usr/bin/env bash
# Formats every C and C++ source of the tree with .clang-format.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; lists the files that differ and fails if any do
# The one reformat commit goes into .git-blame-ignore-revs, so that blame looks through it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
  for candidate in clang-format clang-format-14; do
    if command -v "$candidate" >/dev/null 2>&1; then format=$candidate; break; fi
  done
fi
if [ -z "$format" ]; then
  echo "clang-format is not installed (Debian: clang-format)" >&2
  exit 2
fi

# The files git knows: nothing in a build folder, nothing generated.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "$here is not a git checkout: the files to format are those git knows" >&2
  exit 2
fi
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$format" -i --style=file
  exit 0
fi

differ=0
for f in "${files[@]}"; do
  if ! "$format" --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    differ=1
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "These files differ from .clang-format: run scripts/format.sh" >&2
fi
exit "$differ"
