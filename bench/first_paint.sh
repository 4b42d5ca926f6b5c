#!/usr/bin/env bash
# The window's start, from spawn to the first paint of the top-level window, and its peak
# memory (VmHWM) then, under Xvfb. Three programs in turn: the real vantrel (launcher plus
# window module), a program that links the real Form1 directly, and a plain QWidget with
# the same controls. The same probe is preloaded into all three.
# Usage: bench/first_paint.sh [--runs N]     (default 30 rounds)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

bench_parse_runs 30 "$@"

bench_build_targets vantrel bench_alternate bench_paint_probe bench_window_form1 \
    bench_window_plain
bench_start_xvfb
export QT_QPA_PLATFORM=xcb

echo "# first paint under Xvfb ($DISPLAY), $runs rounds"
"$bench_build/bench/bench_alternate" --runs "$runs" --probe \
    --preload "$bench_build/bench/libbench_paint_probe.so" \
    -- vantrel "$bench_build/app/vantrel" \
    -- form1 "$bench_build/bench/bench_window_form1" \
    -- plain "$bench_build/bench/bench_window_plain"
