#!/usr/bin/env bash
# 100 checks from one process against 100 curl processes making the same POST to the same
# loopback PHP server, taking turns: "vantrel --check --repeat 100 --interval 0", then a
# shell loop of curl, then vantrel again, ... Then the cost of one check inside --repeat
# against a bare libcurl multi POST, alternating in one process (bench_repeat_cost).
# Usage: bench/repeat_vs_curl.sh [--runs N]     (default 20 rounds of 100 checks each)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

bench_parse_runs 20 "$@"

bench_build_targets vantrel bench_alternate bench_repeat_cost
log=$bench_tmp/php.log
bench_start_php "$log"
url="http://127.0.0.1:$bench_port/server_time.php"

echo "# vantrel --check --repeat 100 --interval 0 against a shell loop of 100 curl, $runs rounds"
# The loop stops at the first failure, so a failed POST fails the round as vantrel's would.
# shellcheck disable=SC2016 # expanded by the inner shell
loop='i=0; while [ $i -lt 100 ]; do
    curl -sf -o /dev/null -X POST -H "Content-Type: application/x-www-form-urlencoded" \
        --data "" "$1" || exit 1
    i=$((i + 1))
done'
"$bench_build/bench/bench_alternate" --runs "$runs" \
    -- repeat "$bench_build/app/vantrel" --check --repeat 100 --interval 0 \
    --host "127.0.0.1:$bench_port" \
    -- curl_loop sh -c "$loop" sh "$url"
sleep 0.5
echo "  POSTs the server answered: $(grep -c '\]: POST /server_time.php' "$log" || true)" \
    "for $(((runs + 3) * 200)) made"

echo "# one check inside --repeat against a bare libcurl multi POST, in one process"
"$bench_build/bench/bench_repeat_cost" --host "127.0.0.1:$bench_port" --requests 1000
