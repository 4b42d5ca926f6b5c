#!/usr/bin/env bash
# The window's event loop while "OSの設定を利用" waits on a PAC server that never answers:
# the longest gap between two turns, from the click to the time-out's verdict (15 s).
# Usage: bench/pac_stall.sh [--runs N]     (default 3 rounds)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

bench_parse_runs 3 "$@"
bench_build_targets bench_pac_stall
echo "# event-loop gap with a stalled PAC server, $runs rounds"
QT_QPA_PLATFORM=offscreen "$bench_build/bench/bench_pac_stall" --runs "$runs"
