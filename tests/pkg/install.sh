#!/usr/bin/env bash
# Usage: install.sh BUILD_DIR PREFIX: a fresh install of the build into PREFIX.
set -eu
rm -rf "$2"
cmake --install "$1" --prefix "$2" >/dev/null
