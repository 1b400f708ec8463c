#!/usr/bin/env bash
# The window against dd: the same 1 GiB file from /dev/shm to a new file in
# /dev/shm (so the per-block cost shows, not a disk), through the window
# offscreen, through the window on an X server (Xvfb), and with
# `dd bs=8192 conv=fsync` (the same 8 KiB calls and the final flush),
# alternating runs. Prints the median times and their ratios. The window's
# time runs from the click on copy to the job's return (the end report on
# the screen); dd's is its whole process.
#
# Usage: bench/window_bench.sh [BUILD_DIR] [RUNS] [SIZE_MIB]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
mib=${3:-1024}
harness=$build/bin/copravo-window-bench
[ -x "$harness" ] || { echo "build first: $harness is missing" >&2; exit 1; }

work=$(mktemp -d /dev/shm/copravo-bench.XXXXXX)
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
xpid=
cleanup() { [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

src=$work/source.bin
dst=$work/copy.bin
head -c $((mib * 1024 * 1024)) /dev/urandom >"$src"

display=
if command -v Xvfb >/dev/null 2>&1; then
  fdfile=$work/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
  display=:$(head -n1 "$fdfile")
fi

now_ms() { date +%s%3N; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(loadavg)
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

dd_times=() off_times=() x_times=()
for i in $(seq 1 "$runs"); do
  rm -f "$dst"; t0=$(now_ms)
  dd if="$src" of="$dst" bs=8192 conv=fsync status=none
  dd_times+=($(( $(now_ms) - t0 )))
  cmp -s "$src" "$dst" || { echo "dd copy differs" >&2; exit 1; }

  rm -f "$dst"
  off_times+=($(QT_QPA_PLATFORM=offscreen "$harness" "$src" "$dst"))
  cmp -s "$src" "$dst" || { echo "window copy (offscreen) differs" >&2; exit 1; }

  if [ -n "$display" ]; then
    rm -f "$dst"
    x_times+=($(DISPLAY=$display QT_QPA_PLATFORM=xcb "$harness" "$src" "$dst"))
    cmp -s "$src" "$dst" || { echo "window copy (Xvfb) differs" >&2; exit 1; }
  fi
  echo "run $i: dd ${dd_times[-1]} ms, window offscreen ${off_times[-1]} ms${display:+, window Xvfb ${x_times[-1]} ms}"
done

dd_med=$(printf '%s\n' "${dd_times[@]}" | median)
off_med=$(printf '%s\n' "${off_times[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "$mib MiB, $runs runs, load average $load_before before, $(loadavg) after; medians:"
echo "  dd bs=8192 conv=fsync       $dd_med ms"
echo "  window offscreen            $off_med ms  ratio $(ratio "$off_med" "$dd_med")"
if [ -n "$display" ]; then
  x_med=$(printf '%s\n' "${x_times[@]}" | median)
  echo "  window Xvfb                 $x_med ms  ratio $(ratio "$x_med" "$dd_med")"
else
  echo "  window Xvfb                 skipped: Xvfb is not installed"
fi
