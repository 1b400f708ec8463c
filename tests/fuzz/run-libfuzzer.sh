#!/usr/bin/env bash
# A short, bounded libFuzzer run of one fuzzer: FUZZER SEEDS ARTIFACT_DIR.
# New inputs go to a scratch corpus (the seeds in the repository stay as they are); a crashing
# input is kept in ARTIFACT_DIR.
set -eu
fuzzer=$1 seeds=$2 artifacts=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
"$fuzzer" -max_total_time=4 -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" "$seeds"
