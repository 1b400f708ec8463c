#!/usr/bin/env bash
# Installs what is missing, builds, and starts Copravo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup-debian.sh"
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
if [ -x "$build/bin/copravo" ]; then
  exec "$build/bin/copravo" "$@"
else
  exec "$build/bin/copravo-cli" --help
fi
