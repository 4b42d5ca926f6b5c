#!/usr/bin/env bash
# In one process, against a loopback PHP server: the window's command until the output is
# written, alternating with a bare libcurl multi POST (latency), then resident
# memory over many requests in a row, for the window and for the bare POST.
# Usage: bench/requests.sh [--requests N] [--platform offscreen|xcb] [--decompose]
#        (default 1000 requests per leg, offscreen)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

requests=1000
platform=offscreen
decompose=()
while [ $# -gt 0 ]; do
    case $1 in
    --requests) requests=$2; shift 2 ;;
    --platform) platform=$2; shift 2 ;;
    --decompose) decompose=(--decompose); shift ;;
    *) echo "usage: $0 [--requests N] [--platform offscreen|xcb] [--decompose]" >&2; exit 2 ;;
    esac
done

bench_build_targets bench_requests
# The server's log counts the POSTs that reached it, to compare with those the client made.
log=$bench_tmp/php.log
bench_start_php "$log"
posts() { sleep 0.5; grep -c '\]: POST /server_time.php' "$log" || true; }
report() {
    local now
    now=$(posts)
    echo "  POSTs the server answered: $((now - seen)) for $1 requests made"
    seen=$now
}
[ "$platform" = xcb ] && bench_start_xvfb
export QT_QPA_PLATFORM=$platform
run=("$bench_build/bench/bench_requests" --host "127.0.0.1:$bench_port" --requests "$requests")

legs=$((2 + 2 * ${#decompose[@]}))
seen=$(posts)
echo "# latency, $platform"
"${run[@]}" --mode latency "${decompose[@]}"
report $(((requests + 10) * legs))
echo "# latency, the component without the window, $platform"
"${run[@]}" --mode component
report $(((requests + 10) * 3))
echo "# memory, window, $platform"
"${run[@]}" --mode memory
report "$requests"
echo "# memory, bare libcurl multi, $platform"
"${run[@]}" --mode memory-bare
report "$requests"
