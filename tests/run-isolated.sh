#!/usr/bin/env bash
# Runs one test program with a fresh, private configuration folder and a
# private temporary folder, removed afterwards.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/copravo-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config"
export COPRAVO_TEST_TMP="$scratch/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$COPRAVO_TEST_TMP"
export TMPDIR="$COPRAVO_TEST_TMP"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$@"
