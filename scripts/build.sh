#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}; arguments go to the configure step.
# The configure step's routine output is quiet; what it leaves out of the build ("Left out: …"),
# its warnings and its errors still show.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
