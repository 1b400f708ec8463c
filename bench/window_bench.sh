#!/usr/bin/env bash
# The window against dd: the same 1 GiB file from /dev/shm to a new file in
# /dev/shm (so the per-block cost shows, not a disk), through the window
# offscreen, through the window on an X server (Xvfb), and with
# `dd bs=8192 conv=fsync` (the same 8 KiB calls and the final flush),
# alternating runs. Prints the median times and their ratios. The window's
# time runs from the click on copy to the job's return (the end report on
# the screen); dd's is its whole process.
#
# Usage: bench/window_bench.sh [--display :N] [BUILD_DIR] [RUNS] [SIZE_MIB]
#
# The X server: --display :N, or COPRAVO_BENCH_DISPLAY=:N in the environment.
# Where a server already answers on that display the series runs on it;
# otherwise a private Xvfb is started on that very number. Given neither,
# the script starts its private Xvfb on a high number, never on the lowest
# free one (":0" on a machine without a desktop), which a person or another
# program is about to take.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
display=${COPRAVO_BENCH_DISPLAY:-}
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --display) [ $# -ge 2 ] || { echo "--display needs a display such as :57" >&2; exit 2; }
               display=$2; shift 2 ;;
    --display=*) display=${1#--display=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
set -- "${args[@]+"${args[@]}"}"
if [ -n "$display" ] && ! [[ $display =~ ^:[0-9]+$ ]]; then
  echo "a display is written :N (for example :57), not '$display'" >&2; exit 2
fi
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

# A server answers on display :N when its socket is there.
served() { [ -S "/tmp/.X11-unix/X${1#:}" ]; }
# Starts a private Xvfb on display $1; false when that display is taken.
start_xvfb() {
  served "$1" && return 1
  Xvfb "$1" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 1 100); do
    served "$1" && return 0
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; xpid=
  return 1
}

xlabel="window Xvfb          "
if [ -n "$display" ]; then
  if served "$display"; then
    xlabel=$(printf '%-21s' "window X $display")
  elif ! command -v Xvfb >/dev/null 2>&1; then
    echo "no X server on $display and Xvfb is not installed" >&2; exit 1
  elif ! start_xvfb "$display"; then
    echo "cannot start Xvfb on $display: $(cat "$work/xvfb.log")" >&2; exit 1
  fi
elif command -v Xvfb >/dev/null 2>&1; then
  # A high number, apart for each run of the script.
  for n in $(seq $((1000 + $$ % 500 * 10)) $((1000 + $$ % 500 * 10 + 9))); do
    if start_xvfb ":$n"; then display=:$n; break; fi
  done
  [ -n "$display" ] || { echo "cannot start Xvfb on a display of its own: $(cat "$work/xvfb.log")" >&2; exit 1; }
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
  echo "  $xlabel       $x_med ms  ratio $(ratio "$x_med" "$dd_med")"
else
  echo "  window Xvfb                 skipped: Xvfb is not installed"
fi
