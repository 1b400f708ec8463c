#!/usr/bin/env bash
# Usage: deb.sh BUILD_DIR WORKDIR [EXAMPLE_SOURCE]
# The Debian packages as a user gets them: made with cpack, checked with lintian
# (no errors), unpacked into a root of their own, and run from there: copravo-cli
# --version, the window offscreen with its control library from the package, and
# (given its source) the example built against liblumisk-dev alone.
set -u
build=$1 work=$2 example=${3:-}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
status=0
fail() { echo "FAIL: $*"; status=1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1
fi
copravo=$(ls "$work"/copravo_*.deb 2>/dev/null)
dev=$(ls "$work"/liblumisk-dev_*.deb 2>/dev/null)
[ -f "$copravo" ] && [ -f "$dev" ] || { ls "$work"; echo "FAIL: cpack did not make copravo and liblumisk-dev"; exit 1; }

# Errors fail; warnings are printed for a person to read. The distribution's
# hardening must be in every binary, and the library naming and link warnings
# are either gone or overridden with their reason (packaging/debian/).
lintian --no-cfg -I "$copravo" "$dev" >"$work/lintian.log" 2>&1
grep -v 'running with root privileges' "$work/lintian.log" | grep -v '^I:'
grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"
grep -E ': hardening-' "$work/lintian.log" && fail "binaries lack the distribution's hardening"
grep -E ': (package-name-doesnt-match-sonames|lacks-unversioned-link-to-shared-library|link-to-shared-library-in-wrong-package|mismatched-override|unused-override)' \
  "$work/lintian.log" && fail "a library warning is neither answered nor overridden with its reason"

# What each holds, and the dependencies dpkg-shlibdeps found.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
for f in /usr/bin/copravo /usr/bin/copravo-cli /usr/bin/copravo-map /usr/bin/lumisk-designer /usr/lib/libLumisk.so \
         /usr/share/applications/copravo.desktop /usr/share/man/man1/copravo-cli.1.gz \
         /usr/share/bash-completion/completions/copravo-cli /usr/share/copravo/help/index.html \
         /usr/share/applications/copravo-map.desktop /usr/share/man/man1/copravo-map.1.gz \
         /usr/share/bash-completion/completions/copravo-map /usr/share/mime/packages/copravo-mapfile.xml \
         /usr/share/icons/hicolor/48x48/apps/copravo.png /usr/share/doc/copravo/copyright \
         /usr/share/lumisk-designer/examples/frmCopy.frm /usr/share/lumisk-designer/examples/icons/stop.ico; do
  contents "$copravo" | grep -qxF "$f" || fail "copravo lacks $f"
done
for f in /usr/include/Lumisk/Button.h /usr/lib/cmake/Lumisk/LumiskConfig.cmake; do
  contents "$dev" | grep -qE "^(/usr/lib/[^/]*)?${f#/usr/lib}$|^${f}$" || fail "liblumisk-dev lacks $f"
done
contents "$dev" | grep -q '/qt6/plugins/designer/liblumisk-designer-plugin.so$' || fail "liblumisk-dev lacks the Designer plugin"
depends=$(dpkg-deb -f "$copravo" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "copravo's Depends lacks Qt: $depends"
dpkg-deb -f "$dev" Depends | grep -q "copravo (= " || fail "liblumisk-dev does not depend on its copravo"

# Run from an unpacked root. The packaged programs carry no search path (their
# libraries belong where the loader looks), so the root's library folder is named here.
root="$work/root"
mkdir -p "$root"
dpkg-deb -x "$copravo" "$root" && dpkg-deb -x "$dev" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
libdir=$(dirname "$(find "$root/usr/lib" -name 'libcopravo-framework.so.*' | head -n1)")
export LD_LIBRARY_PATH="$libdir"
version=$("$root/usr/bin/copravo-cli" --version 2>&1) || fail "copravo-cli --version from the package: $version"
[[ "$version" == "copravo-cli "[0-9]* ]] || fail "copravo-cli --version printed '$version'"
# The map viewer draws without a display from the package.
printf '0x0 + 1\n0x0 0x1000 +\n' >"$work/viewer.map"
"$root/usr/bin/copravo-map" --png "$work/viewer.png" "$work/viewer.map" >"$work/viewer.log" 2>&1 ||
  { cat "$work/viewer.log"; fail "copravo-map --png from the package"; }

# The window: it must keep running with the control library of the package loaded.
cd "$work"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/copravo" >"$work/window.log" 2>&1 &
pid=$!
loaded=""
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  loaded=$(grep -o "$libdir/libLumisk\.so[.0-9]*" "/proc/$pid/maps" 2>/dev/null | head -n1)
  [ -n "$loaded" ] && break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"; wait "$pid" 2>/dev/null
  [ -n "$loaded" ] || fail "the window did not load libLumisk from the package"
else
  wait "$pid"; cat "$work/window.log"; fail "the window ended with status $? instead of showing"
fi
if [ -n "$example" ]; then
  "$(dirname "$0")/example.sh" "$example" "$root/usr" "$work/example" || fail "the example does not build and run against the packages"
fi
[ $status -eq 0 ] && echo "packages fine: $(basename "$copravo"), $(basename "$dev"); window ran with $loaded"
exit $status
