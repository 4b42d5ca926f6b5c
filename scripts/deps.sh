#!/usr/bin/env bash
# Shared by the scripts: installs the Debian packages the build and the tests need (only
# where missing) and builds the tool.
vantrel_install_deps() {
    local pkgs=(cmake make g++ pkg-config dpkg-dev qt6-base-dev libgl-dev libcurl4-openssl-dev libproxy-dev
        zlib1g-dev php-cli tinyproxy xvfb xauth fonts-noto-cjk)
    local missing=() p
    for p in "$@" "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# Configures build/ and builds the tool (launcher and window module).
vantrel_build_tool() {
    local root=$1
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" --parallel "$(nproc)" --target vantrel
}

# Serves sample/server_time.php with PHP's built-in server on a free loopback port.
# Sets sample_port and sample_pid; the caller stops it.
vantrel_start_sample_server() {
    local root=$1 port pid
    for _ in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue # taken
        php -n -S "127.0.0.1:$port" -t "$root/sample" >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 50); do
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                sample_port=$port sample_pid=$pid
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
    done
    echo "could not start the sample server" >&2
    return 1
}
