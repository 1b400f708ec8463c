#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test; then builds the
# whole tree again with AddressSanitizer and UBSan (in build-asan) and runs the suite there too.
# Arguments go to both ctest runs. COPRAVO_SANITIZED=0 leaves out the second build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup-debian.sh"

build=${BUILD_DIR:-$here/build}
BUILD_DIR=$build bash "$here/scripts/build.sh" -DCOPRAVO_WERROR=ON
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@")

if [ "${COPRAVO_SANITIZED:-1}" != 0 ]; then
  asan=${ASAN_BUILD_DIR:-$here/build-asan}
  # No benchmarks and no libFuzzer build there: the fuzzers carry their own sanitizers, and a
  # sanitized program measures nothing.
  BUILD_DIR=$asan bash "$here/scripts/build.sh" -DCOPRAVO_WERROR=ON -DCOPRAVO_SANITIZE=ON \
    -DCOPRAVO_BUILD_BENCH=OFF -DCOPRAVO_LIBFUZZER=OFF
  (cd "$asan" && ctest --output-on-failure -j"$(nproc)" "$@")
fi
