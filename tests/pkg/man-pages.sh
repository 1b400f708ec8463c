#!/usr/bin/env bash
# Usage: man-pages.sh MANDIR COMPLETIONDIR PROGRAM...
# Every page in MANDIR renders with man -l without a warning, and every option that
# a PROGRAM's --help prints (read from the built binary, so the pages stay honest
# as options come) is in that program's page, and in its completion where it has one.
set -u
mandir=$1 completions=$2
shift 2
status=0
export LC_ALL=C MANWIDTH=200 MAN_KEEP_FORMATTING=
for page in "$mandir"/*.1; do
  warnings=$(man --warnings=w -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then echo "FAIL: $page: $warnings"; status=1; fi
done

# The options of a --help text: -x and --long-name tokens at word starts.
options_of() {
  grep -oE '(^|[][ ,|(])--?[A-Za-z][-A-Za-z0-9]*' | sed -E 's/^[][ ,|(]//' | sort -u
}

for program in "$@"; do
  name=$(basename "$program")
  page="$mandir/$name.1"
  [ -f "$page" ] || { echo "FAIL: no manual page $page for $name"; status=1; continue; }
  help=$("$program" --help 2>&1) || { echo "FAIL: $name --help exits with $?"; status=1; continue; }
  # Plain text without overstrikes; hyphenation off so an option is never split.
  text=$(man -E UTF-8 -l "$page" 2>/dev/null | col -b)
  opts=$(options_of <<<"$help")
  completion="$completions/$name"
  case $name in
    copravo-cli | copravo-map) [ -f "$completion" ] || { echo "FAIL: no completion $completion for $name"; status=1; } ;;
  esac
  [ -n "$opts" ] || { echo "FAIL: $name --help lists no option"; status=1; }
  for opt in $opts; do
    if ! grep -qE -- "(^|[^-A-Za-z0-9])${opt}([^-A-Za-z0-9]|$)" <<<"$text"; then
      echo "FAIL: $name: $opt is printed by --help but missing from $page"; status=1
    fi
    if [ -f "$completion" ] && ! grep -qE -- "(^|[^-A-Za-z0-9])${opt}([^-A-Za-z0-9]|$)" "$completion"; then
      echo "FAIL: $name: $opt is printed by --help but missing from the completion $completion"; status=1
    fi
  done
  echo "$name: $(wc -w <<<"$opts") options checked"
  # The footer names the release the program says it is.
  case $name in
    copravo-cli | copravo-map)
      version=$("$program" --version 2>/dev/null | awk '{print $NF; exit}')
      head -n1 "$page" | grep -qF "\"Copravo $version\"" ||
        { echo "FAIL: $page does not name the release $version that $name --version prints"; status=1; } ;;
  esac
done
for page in "$mandir"/*.1; do
  grep -q '@[A-Z_]*@' "$page" && { echo "FAIL: $page has a placeholder left"; status=1; }
done
# copravo-cli's page has its exit statuses, files and a rescue with a map.
cli="$mandir/copravo-cli.1"
for section in 'EXIT STATUS' 'FILES' 'EXAMPLES'; do
  grep -q "^\.SH $section" "$cli" || { echo "FAIL: $cli has no $section section"; status=1; }
done
grep -q -- '--map' <(man -l "$cli" 2>/dev/null | col -b | sed -n '/^EXAMPLES/,/^SEE ALSO/p') ||
  { echo "FAIL: $cli has no example with a map"; status=1; }
exit $status
