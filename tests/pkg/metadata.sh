#!/usr/bin/env bash
# Usage: metadata.sh PREFIX
# What a desktop reads of an installed Copravo: the desktop entries, the AppStream
# metainfo, the hicolor icons, each where the desktop looks and at its size, and
# the type of a mapfile that opens .map files with the map viewer.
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

# The map viewer's entry, and the type it opens: a .map file, or a ddrescue map
# by its first line whatever its name.
viewer="$share/applications/copravo-map.desktop"
if [ -f "$viewer" ]; then
  out=$(desktop-file-validate "$viewer" 2>&1) || fail "desktop-file-validate: $out"
  grep -E '^(error|warning):|: (error|warning):' <<<"$out" && fail "desktop-file-validate warns on $viewer"
  viewer_exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$viewer")
  [ -x "$prefix/bin/$viewer_exec" ] || fail "Exec=$viewer_exec is not installed in $prefix/bin"
  grep -q '^Exec=.* %[fFuU]' "$viewer" || fail "$viewer does not take the file it opens"
  [ "$(sed -n 's/^Icon=//p' "$viewer")" = "$icon" ] || fail "$viewer has another icon than $icon"
  mimetype=$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$viewer")
  xml="$share/mime/packages/copravo-mapfile.xml"
  if [ ! -f "$xml" ]; then
    fail "no MIME type package at $xml"
  elif command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
    mime=$(mktemp -d)
    mkdir -p "$mime/mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$xml" "$mime/mime/packages/"
    update-mime-database "$mime/mime" >"$mime/err" 2>&1 || fail "update-mime-database: $(cat "$mime/err")"
    printf '# Mapfile. Created by GNU ddrescue version 1.27\n0x0 + 1\n' >"$mime/photos.map"
    cp "$mime/photos.map" "$mime/rescue-log"
    for f in photos.map rescue-log; do
      got=$(XDG_DATA_HOME="$mime" XDG_DATA_DIRS="$mime" gio info -a standard::content-type "$mime/$f" 2>/dev/null |
            sed -n 's/^ *standard::content-type: //p')
      [ "$got" = "$mimetype" ] || fail "$f is of type '$got', not the viewer's $mimetype"
    done
    rm -rf "$mime"
  fi
else
  fail "no desktop entry at $viewer"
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
