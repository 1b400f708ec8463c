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
# For a build with COPRAVO_SANITIZE (no effect on others): the first error ends the test with
# its stack. Qt and fontconfig keep caches until exit, so leaks are not looked for.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$@"
