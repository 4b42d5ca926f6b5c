# shellcheck shell=bash
# What the proxy sign-in tests share: a network and mount namespace of the test's own
# (loopback only), squid asking for a sign-in there, the sample server behind it, and the
# check run as it is or under Wine. The test sets name, and log_files for fail().
# Usage of a test: TEST SAMPLE_DIR VANTREL [EMULATOR...]
# shellcheck disable=SC2154 # name and log_files: set by the test that sources this

proxy=proxy.vantrel.test # squid's name, in the hosts file the test writes

skip() {
    echo "SKIP   : $name $1"
    exit 0
}

# run_inside ARG...: runs the test again, with ARG..., in a namespace of its own with a
# folder of its own; ends with its status.
run_inside() {
    unshare -n -m true 2>/dev/null || skip "no network namespace can be made here (needs root)"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    unshare -n -m "$0" --inside "$work" "$@"
    exit $?
}

# begin_inside --inside WORK SAMPLE_DIR VANTREL [EMULATOR...]: reads the arguments into
# work, sample, vantrel and emulator; what is started goes into pids, stopped on exit.
begin_inside() {
    work=$2 sample=$3 vantrel=$4
    shift 4
    emulator=("$@")
    pids=()
    trap finish EXIT
    ip link set lo up
}

finish() {
    [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
    wait
}

fail() {
    echo "FAIL: $name: $1" >&2
    for log in "${log_files[@]}"; do
        [ -f "$work/$log" ] && { echo "--- $log" >&2; tail -20 "$work/$log" >&2; }
    done
    exit 1
}

# write_names [NAME...]: the namespace's hosts and resolv.conf in the folder, for the
# test to mount: squid, the sample server's name, and NAME..., all on 127.0.0.1.
write_names() {
    printf '127.0.0.1 localhost %s\n::1 localhost\n' "$* $proxy vantrel-upstream.invalid" \
        >"$work/hosts"
    echo 'nameserver 127.0.0.1' >"$work/resolv.conf"
}

# start_servers AUTH_LINE...: squid on 127.0.0.1:3128, signing users in with the
# auth_param lines given, and the sample server on 127.0.0.1:8080 behind it.
start_servers() {
    {
        cat <<EOF
http_port 127.0.0.1:3128
pid_filename $work/squid.pid
cache_log $work/cache.log
access_log stdio:$work/access.log
cache deny all
coredump_dir $work
shutdown_lifetime 0 seconds
EOF
        printf 'auth_param %s\n' "$@"
        cat <<EOF
acl signed_in proxy_auth REQUIRED
http_access allow signed_in
http_access deny all
EOF
    } >"$work/squid.conf"
    # squid drops to its own user, who must write into the folder.
    chmod 755 "$work"
    if [ "$(id -u)" -eq 0 ]; then
        echo "cache_effective_user proxy" >>"$work/squid.conf"
        chown proxy "$work"
    fi
    squid -N -f "$work/squid.conf" >"$work/squid.out" 2>&1 &
    pids+=($!)
    php -S 127.0.0.1:8080 -t "$sample" >"$work/php.out" 2>&1 &
    pids+=($!)
}

# wait_for PORT...: until each accepts on 127.0.0.1.
wait_for() {
    local port
    for port in "$@"; do
        for _ in $(seq 100); do
            (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue 2
            sleep 0.1
        done
        fail "nothing listens on port $port"
    done
}

# use_wine_prefix: under Wine, a copy of WINEPREFIX in the folder. Wine makes sockets in
# its wineserver, which must be started inside the namespace.
use_wine_prefix() {
    [ ${#emulator[@]} -gt 0 ] || return 0
    cp -a "${WINEPREFIX:?the prefix to copy}" "$work/prefix"
    export WINEPREFIX="$work/prefix"
    # wineserver keeps its folder under TMPDIR: here, so that none is left behind.
    mkdir "$work/tmp"
    export TMPDIR="$work/tmp"
    unset DISPLAY # the check needs none, and the session's display is outside
}

# check_through_proxy: the check through squid to the sample server, as JSON.
check_through_proxy() {
    "${emulator[@]}" "$vantrel" --utf8 --check --json --host vantrel-upstream.invalid:8080 \
        --proxy "$proxy:3128"
}
