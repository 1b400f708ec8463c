#!/usr/bin/env bash
# Usage: example.sh EXAMPLE_SOURCE PREFIX WORKDIR
# A Qt developer's build of the example against the installed package: configure with
# find_package(Lumisk), build (uic turns its .ui file with three Lumisk::Button into
# code), and run it offscreen, where it clicks each button once.
set -u
src=$1 prefix=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
# Only the installed package: nothing of the build tree is on the search path.
if ! cmake -S "$src" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"; echo "FAIL: the example does not configure against $prefix"; exit 1
fi
grep -q "Lumisk_DIR:PATH=$prefix/" "$work/CMakeCache.txt" || { echo "FAIL: Lumisk was not found in $prefix"; exit 1; }
if ! cmake --build "$work" -j2 >"$work/build.log" 2>&1; then
  cat "$work/build.log"; echo "FAIL: the example does not build"; exit 1
fi
QT_QPA_PLATFORM=offscreen "$work/lumisk-buttons" --check || { echo "FAIL: the example's check failed"; exit 1; }
