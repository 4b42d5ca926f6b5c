#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time from a copy of its seed corpus, so that
# new inputs never land in the repository. On a crash or broken invariant it prints the
# input that caused it. Usage: run_fuzzer.sh BINARY SEED_DIR SECONDS
set -euo pipefail
binary=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp -r "$seeds"/. "$work/corpus/"
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" || status=$?
if [ "$status" -ne 0 ]; then
    for input in "$work"/artifacts/*; do
        [ -f "$input" ] || continue
        echo "--- failing input $(basename "$input") ($(wc -c <"$input") bytes), hex:"
        od -An -tx1 -v "$input" | head -n 64
        echo "--- keep it as a regression case: cp it into $seeds/"
    done
fi
exit "$status"
