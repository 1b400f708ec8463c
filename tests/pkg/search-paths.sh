#!/usr/bin/env bash
# Every ELF file under the given folders (the build tree, an installed prefix)
# searches for libraries only in absolute or $ORIGIN-relative folders. An empty
# entry (CMake's "$ORIGIN:::::" padding) or a relative one is the current folder,
# which may be the folder of the medium being rescued.
set -u
status=0
checked=0
for root in "$@"; do
  while IFS= read -r -d '' f; do
    [ -L "$f" ] && continue
    magic=$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')
    [ "$magic" = "7f454c46" ] || continue
    checked=$((checked + 1))
    dyn=$(readelf -d "$f" 2>/dev/null) || { echo "FAIL: readelf cannot read $f"; status=1; continue; }
    while IFS= read -r line; do
      kind=$(sed -n 's/.*(\(RPATH\|RUNPATH\)).*/\1/p' <<<"$line")
      value=$(sed -n 's/.*path: \[\(.*\)\]$/\1/p' <<<"$line")
      # Each entry, the empty ones too (a leading, trailing or doubled colon): read
      # drops one trailing empty field, which is the colon added here.
      IFS=':' read -r -a entries <<<"$value:"
      for e in "${entries[@]}" ; do
        case "$e" in
          /*) ;;
          '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
          *) echo "FAIL: $f: $kind [$value] has the entry '${e}'"; status=1 ;;
        esac
      done
    done < <(grep -E '\((RPATH|RUNPATH)\)' <<<"$dyn")
  # Skipped: object files, cpack's staging, and the scratch folders of the package
  # tests (tests/pkg: unpacked packages, the example's build), written meanwhile.
  done < <(find "$root" \( -name CMakeFiles -o -name _CPack_Packages -o -path "$root/tests/pkg" \) -prune \
                -o -type f ! -name '*.o' -print0)
done
echo "$checked ELF files checked"
[ "$checked" -gt 0 ] || { echo "FAIL: no ELF file found in $*"; exit 1; }
exit $status
