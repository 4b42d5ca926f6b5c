#!/usr/bin/env bash
# Shared by the scripts: installs the Debian packages the build and the tests need (only
# where missing) and builds the tool.
vantrel_install_deps() {
    local pkgs=(cmake make g++ dpkg-dev qt6-base-dev libgl-dev php-cli tinyproxy xvfb xauth fonts-noto-cjk)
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
