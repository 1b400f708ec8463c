#!/usr/bin/env bash
# Usage: metadata.sh PREFIX
# What a desktop reads of an installed Copravo: the desktop entry, the AppStream
# metainfo and the hicolor icons, each where the desktop looks and at its size.
set -u
prefix=$1
share="$prefix/share"
status=0
fail() { echo "FAIL: $*"; status=1; }

desktop="$share/applications/copravo.desktop"
[ -f "$desktop" ] || fail "no desktop entry at $desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
grep -E '^(error|warning):|: (error|warning):' <<<"$out" && fail "desktop-file-validate warns"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not installed in $prefix/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")

metainfo=$(ls "$share"/metainfo/*.metainfo.xml 2>/dev/null | head -n1)
if [ -z "$metainfo" ]; then
  fail "no metainfo file in $share/metainfo"
else
  out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
  [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$metainfo is not named after its id $id"
  grep -q '<launchable type="desktop-id">copravo.desktop</launchable>' "$metainfo" || fail "$metainfo does not launch copravo.desktop"
  for tag in summary description screenshot metadata_license; do
    grep -q "<$tag" "$metainfo" || fail "$metainfo has no <$tag>"
  done
fi

# Each bitmap icon at the size its folder names, and the drawing for any other size.
found=0
for png in "$share"/icons/hicolor/*/apps/"$icon".png; do
  [ -f "$png" ] || continue
  found=$((found + 1))
  size=$(basename "$(dirname "$(dirname "$png")")")
  actual=$(file -b "$png" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
  [ "$actual" = "$size" ] || fail "$png is $actual, not $size"
done
[ "$found" -ge 6 ] || fail "only $found bitmap sizes of the icon $icon are installed"
for size in 16x16 32x32 48x48 256x256; do
  [ -f "$share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon"
done
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
[ $status -eq 0 ] && echo "desktop entry, metainfo and $found icon sizes are fine"
exit $status
