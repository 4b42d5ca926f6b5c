#!/usr/bin/env bash
# The windowless check as a whole process against curl making the same POST to the same
# loopback PHP server, in turn (vantrel, curl, vantrel, curl, ...).
# With --floor, a second run adds a program that links only Qt Core and Network and makes
# the same POST, to show how much of the check's time is Qt's own.
# Usage: bench/check_vs_curl.sh [--runs N] [--floor]     (default 100 rounds)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

runs=100
floor=
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --floor) floor=1; shift ;;
    *) echo "usage: $0 [--runs N] [--floor]" >&2; exit 2 ;;
    esac
done

bench_build_targets vantrel bench_alternate bench_qt_post
bench_start_php
url="http://127.0.0.1:$bench_port/server_time.php"
curl_cmd=(curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data '' "$url")

echo "# vantrel --check vs curl, $runs rounds"
"$bench_build/bench/bench_alternate" --runs "$runs" \
    -- vantrel "$bench_build/app/vantrel" --check --host "127.0.0.1:$bench_port" \
    -- curl "${curl_cmd[@]}"

if [ -n "$floor" ]; then
    echo "# with the Qt Core+Network floor, $runs rounds"
    "$bench_build/bench/bench_alternate" --runs "$runs" \
        -- vantrel "$bench_build/app/vantrel" --check --host "127.0.0.1:$bench_port" \
        -- qt_post "$bench_build/bench/bench_qt_post" "$url" \
        -- curl "${curl_cmd[@]}"
fi
