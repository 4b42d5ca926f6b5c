# shellcheck shell=bash
# Shared by the benchmark scripts: the build, a loopback PHP server and an Xvfb display.
# Everything started here is stopped on exit.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$bench_root/scripts/deps.sh"
bench_build=${VANTREL_BUILD_DIR:-$bench_root/build}
bench_tmp=$(mktemp -d)
bench_pids=()

bench_cleanup() {
    local pid
    for pid in "${bench_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$bench_tmp"
}
trap bench_cleanup EXIT

# Traffic stays on loopback: no proxy from the environment may reroute it.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
# Qt wants a private runtime directory; without one it warns on every start.
export XDG_RUNTIME_DIR=$bench_tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# bench_parse_runs DEFAULT ARG...: reads the scripts' one option, "--runs N"; sets runs.
# shellcheck disable=SC2034 # read by the scripts that source this file
bench_parse_runs() {
    runs=$1
    shift
    while [ $# -gt 0 ]; do
        case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: $0 [--runs N]" >&2; exit 2 ;;
        esac
    done
}

bench_build_targets() {
    cmake -S "$bench_root" -B "$bench_build" -DVANTREL_BENCH=ON >/dev/null
    cmake --build "$bench_build" --parallel 8 --target "$@" >/dev/null
}

# Serves sample/server_time.php on a free loopback port; sets bench_port. The server's
# log goes to $1 when given.
bench_start_php() {
    vantrel_start_sample_server "$bench_root" "${1:-/dev/null}" || return 1
    bench_pids+=("$sample_pid")
    # shellcheck disable=SC2034 # read by the scripts that source this file
    bench_port=$sample_port
}

# Starts Xvfb on a free display and exports DISPLAY.
bench_start_xvfb() {
    vantrel_start_xvfb -screen 0 1024x768x24 || return 1
    bench_pids+=("$xvfb_pid")
    export DISPLAY=$xvfb_display
}
