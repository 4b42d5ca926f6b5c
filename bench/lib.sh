# Shared by the benchmark scripts: the build, a loopback PHP server and an Xvfb display.
# Everything started here is stopped on exit.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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

bench_build_targets() {
    cmake -S "$bench_root" -B "$bench_build" >/dev/null
    cmake --build "$bench_build" --parallel 8 --target "$@" >/dev/null
}

bench_port_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Serves sample/server_time.php on a free loopback port; sets bench_port. The server's
# log goes to $1 when given.
bench_start_php() {
    local log=${1:-/dev/null} port pid
    for _ in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        bench_port_open "$port" && continue # taken
        php -n -S "127.0.0.1:$port" -t "$bench_root/sample" >>"$log" 2>&1 &
        pid=$!
        for _ in $(seq 50); do
            if bench_port_open "$port"; then
                bench_pids+=("$pid")
                bench_port=$port
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    echo "could not start the sample server" >&2
    return 1
}

# Starts Xvfb on a free display and exports DISPLAY.
bench_start_xvfb() {
    local n pid
    for _ in $(seq 20); do
        n=$((100 + RANDOM % 400))
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 50); do
            if [ -S "/tmp/.X11-unix/X$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
                bench_pids+=("$pid")
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    echo "could not start Xvfb" >&2
    return 1
}
