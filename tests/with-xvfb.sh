#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own (tests that need a real
# X server: pointer grabs, real window sizes, screenshots). Skips (exit 77)
# when Xvfb is not installed.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"; exit 77
fi
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
num=$(head -n1 "$fdfile"); rm -f "$fdfile"
if [ -z "$num" ]; then kill $xpid 2>/dev/null; echo "Xvfb did not start"; exit 1; fi
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null' EXIT
export DISPLAY=":$num"
export QT_QPA_PLATFORM=xcb
"$@"
