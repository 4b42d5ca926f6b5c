#!/usr/bin/env bash
# The windowless check as a whole process against curl making the same POST to the same
# loopback PHP server, with a floor program between them that links only Qt Core and
# libcurl and makes the same POST: vantrel, floor, curl, vantrel, floor, curl, ...
# Usage: bench/check_vs_curl.sh [--runs N]     (default 100 rounds)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

bench_parse_runs 100 "$@"

bench_build_targets vantrel bench_alternate bench_curl_post
bench_start_php
url="http://127.0.0.1:$bench_port/server_time.php"

echo "# vantrel --check, the Qt Core + libcurl floor and curl, $runs rounds"
"$bench_build/bench/bench_alternate" --runs "$runs" \
    -- vantrel "$bench_build/app/vantrel" --check --host "127.0.0.1:$bench_port" \
    -- floor "$bench_build/bench/bench_curl_post" "$url" \
    -- curl curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data '' "$url"
