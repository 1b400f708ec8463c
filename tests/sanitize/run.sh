#!/usr/bin/env bash
# Builds the sanitized framework tests in their own folder and runs them.
# Usage: run.sh BUILD_FOLDER CXX_COMPILER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$2" >/dev/null
cmake --build "$build" -j6 >/dev/null
# Qt and fontconfig keep caches until exit: leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
for test in test_formfile test_membertable; do
  "$build/bin/$test" --gtest_brief=1
done
