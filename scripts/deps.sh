#!/usr/bin/env bash
# Shared by the scripts: installs the Debian packages the build and the tests need (only
# where missing), builds the tool and starts the helper servers.

# vantrel_install_packages PACKAGE...: installs those not installed yet, through apt-get
# (with sudo when not root). vantrel_apt_options: more options for apt-get install.
vantrel_install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        -o DPkg::Lock::Timeout=900 "${vantrel_apt_options[@]}" "${missing[@]}"
}
vantrel_apt_options=()
# A proxy that signs users in with Kerberos or NTLM, for the sign-in tests: a KDC, its admin
# tools, kinit, squid with its Negotiate helper, winbind (winbindd, wbinfo and ntlm_auth,
# which Wine's NTLM runs) and ip for the namespace's loopback.
vantrel_sign_in_packages=(krb5-kdc krb5-admin-server krb5-user squid winbind iproute2)

# vantrel_install_deps [PACKAGE...]: what the Linux build and its tests need, and PACKAGEs.
vantrel_install_deps() {
    local pkgs=(cmake make g++ pkg-config dpkg-dev qt6-base-dev libgl-dev libcurl4-openssl-dev libproxy-dev
        zlib1g-dev libbrotli-dev libzstd-dev openssl php-cli tinyproxy xvfb xauth fonts-noto-cjk)
    pkgs+=(squid) # a second real proxy, for its own error pages
    # The desktop's proxy settings and PAC scripts, as libproxy reads them, for the tests
    pkgs+=(libproxy1-plugin-gsettings libproxy1-plugin-webkit gsettings-desktop-schemas)
    pkgs+=(qt6-translations-l10n) # Qt's own texts in Japanese, which the window loads
    pkgs+=("${vantrel_sign_in_packages[@]}")
    vantrel_install_packages "$@" "${pkgs[@]}"
}

# Configures build/ and builds the tool (launcher and window module).
vantrel_build_tool() {
    local root=$1
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" --parallel "$(nproc)" --target vantrel
}

# vantrel_start_daemon LOG CHECK... -- COMMAND...: starts COMMAND in the background, its
# output appended to LOG, and waits up to 5 s until CHECK succeeds. Sets daemon_pid. Fails,
# with the daemon stopped, when it exits first or never gets ready.
vantrel_start_daemon() {
    local log=$1 check=()
    shift
    while [ "$1" != "--" ]; do
        check+=("$1")
        shift
    done
    shift
    "$@" >>"$log" 2>&1 &
    daemon_pid=$!
    for _ in $(seq 50); do
        "${check[@]}" 2>/dev/null && return 0
        kill -0 "$daemon_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    kill "$daemon_pid" 2>/dev/null || true
    return 1
}

vantrel_port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# vantrel_free_port: prints a port in 20000-59999 that nothing on 127.0.0.1 listens on now;
# fails after 100 taken ones.
vantrel_free_port() {
    local port
    for _ in $(seq 100); do
        port=$((20000 + RANDOM % 40000))
        vantrel_port_open "$port" || { echo "$port"; return 0; }
    done
    echo "no free port on 127.0.0.1" >&2
    return 1
}
vantrel_display_ready() { [ -S "/tmp/.X11-unix/X${1#:}" ] && DISPLAY=$1 xdpyinfo >/dev/null 2>&1; }

# vantrel_start_sample_server ROOT [LOG]: serves sample/server_time.php with PHP's built-in
# server on a free loopback port. Sets sample_port and sample_pid; the caller stops it.
vantrel_start_sample_server() {
    local root=$1 log=${2:-/dev/null} port
    for _ in $(seq 20); do
        port=$(vantrel_free_port) || return 1
        if vantrel_start_daemon "$log" vantrel_port_open "$port" -- \
            php -n -S "127.0.0.1:$port" -t "$root/sample"; then
            # shellcheck disable=SC2034 # read by the scripts that source this file
            sample_port=$port sample_pid=$daemon_pid
            return 0
        fi
    done
    echo "could not start the sample server" >&2
    return 1
}

# vantrel_start_xvfb ARG...: Xvfb with ARGs on a free display. Sets xvfb_display and xvfb_pid.
vantrel_start_xvfb() {
    local n
    for _ in $(seq 20); do
        n=$((100 + RANDOM % 400))
        { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
        if vantrel_start_daemon /dev/null vantrel_display_ready ":$n" -- \
            Xvfb ":$n" -nolisten tcp "$@"; then
            # shellcheck disable=SC2034 # read by the scripts that source this file
            xvfb_display=:$n xvfb_pid=$daemon_pid
            return 0
        fi
    done
    echo "could not start Xvfb" >&2
    return 1
}
