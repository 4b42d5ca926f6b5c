#!/usr/bin/env bash
# What loading the window on demand saves the check: vantrel --check against the same
# launcher with Qt Gui and Widgets linked in, in turn, on the loopback sample server.
# Usage: bench/window_module.sh [--runs N]     (default 100 rounds)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_parse_runs 100 "$@"
bench_build_targets vantrel bench_alternate bench_check_gui_linked
bench_start_php
"$bench_build/bench/bench_alternate" --runs "$runs" \
    -- vantrel "$bench_build/app/vantrel" --check --host "127.0.0.1:$bench_port" \
    -- gui_linked "$bench_build/bench/bench_check_gui_linked" --check --host "127.0.0.1:$bench_port"
echo "libraries loaded: vantrel $(ldd "$bench_build/app/vantrel" | wc -l)," \
    "gui_linked $(ldd "$bench_build/bench/bench_check_gui_linked" | wc -l)"
