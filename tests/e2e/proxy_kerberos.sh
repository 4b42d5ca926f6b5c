#!/usr/bin/env bash
# Signing in to a proxy with the user's own Kerberos ticket, as on a company network: an
# MIT KDC, squid with its Negotiate helper and the sample server, in a network and mount
# namespace of this test's own (loopback only; its own hosts, resolv.conf and krb5.conf
# mounted over the real ones). The check goes through the proxy with nothing written:
# libcurl's SSPI under Wine (Wine's Kerberos package), its GSSAPI on Linux.
# Usage: proxy_kerberos.sh SAMPLE_DIR VANTREL [EMULATOR...]
# Under an emulator (Wine) WINEPREFIX names the prefix to copy: Wine makes sockets in its
# wineserver, which must be started inside the namespace.
set -euo pipefail
name=proxy_kerberos

skip() {
    echo "SKIP   : $name $1"
    exit 0
}

if [ "${1:-}" != --inside ]; then
    for tool in unshare ip krb5kdc kdb5_util kadmin.local kinit kdestroy squid php; do
        command -v "$tool" >/dev/null || skip "needs $tool (scripts/deps.sh installs it)"
    done
    [ -x /usr/lib/squid/negotiate_kerberos_auth ] || skip "needs squid's negotiate_kerberos_auth"
    unshare -n -m true 2>/dev/null || skip "no network namespace can be made here (needs root)"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    unshare -n -m "$0" --inside "$work" "$@"
    exit $?
fi

work=$2 sample=$3 vantrel=$4
shift 4
emulator=("$@")
pids=()
finish() {
    [ ${#emulator[@]} -gt 0 ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
    wait
}
trap finish EXIT

fail() {
    echo "FAIL: $name: $1" >&2
    for log in kdc.out squid.out cache.log access.log; do
        [ -f "$work/$log" ] && { echo "--- $log" >&2; tail -20 "$work/$log" >&2; }
    done
    exit 1
}

ip link set lo up
realm=VANTREL.TEST
proxy=proxy.vantrel.test
printf '127.0.0.1 localhost kdc.vantrel.test %s vantrel-upstream.invalid\n::1 localhost\n' \
    "$proxy" >"$work/hosts"
echo 'nameserver 127.0.0.1' >"$work/resolv.conf"
cat >"$work/krb5.conf" <<EOF
[libdefaults]
    default_realm = $realm
    dns_lookup_kdc = false
    dns_lookup_realm = false
    rdns = false
    dns_canonicalize_hostname = false
[realms]
    $realm = {
        kdc = 127.0.0.1
    }
[domain_realm]
    .vantrel.test = $realm
EOF
cat >"$work/kdc.conf" <<EOF
[realms]
    $realm = {
        database_name = $work/principal
        key_stash_file = $work/stash
        acl_file = $work/kadm5.acl
        kdc_ports = 88
        kdc_tcp_ports = 88
    }
EOF
: >"$work/kadm5.acl"
[ -e /etc/krb5.conf ] || fail "no /etc/krb5.conf to mount over"
for file in hosts resolv.conf krb5.conf; do
    mount --bind "$work/$file" "/etc/$file"
done
export KRB5_KDC_PROFILE="$work/kdc.conf" KRB5_CONFIG="$work/krb5.conf"
kdb5_util create -s -r "$realm" -P "kdc-$RANDOM$RANDOM" >/dev/null
user_password="user-$RANDOM$RANDOM"
kadmin.local -r "$realm" -q "addprinc -pw $user_password alice" >/dev/null 2>&1
kadmin.local -r "$realm" -q "addprinc -randkey HTTP/$proxy" >/dev/null 2>&1
kadmin.local -r "$realm" -q "ktadd -k $work/http.keytab HTTP/$proxy" >/dev/null 2>&1
krb5kdc -n >"$work/kdc.out" 2>&1 &
pids+=($!)

# squid drops to its own user: the folder and the keytab must be readable to it.
chmod 755 "$work"
chmod 644 "$work/http.keytab"
cat >"$work/squid.conf" <<EOF
http_port 127.0.0.1:3128
pid_filename $work/squid.pid
cache_log $work/cache.log
access_log stdio:$work/access.log
cache deny all
coredump_dir $work
shutdown_lifetime 0 seconds
auth_param negotiate program /usr/lib/squid/negotiate_kerberos_auth -k $work/http.keytab -s HTTP/$proxy@$realm
auth_param negotiate children 2
auth_param negotiate keep_alive on
acl signed_in proxy_auth REQUIRED
http_access allow signed_in
http_access deny all
EOF
if [ "$(id -u)" -eq 0 ]; then
    echo "cache_effective_user proxy" >>"$work/squid.conf"
    chown proxy "$work"
fi
squid -N -f "$work/squid.conf" >"$work/squid.out" 2>&1 &
pids+=($!)
php -S 127.0.0.1:8080 -t "$sample" >"$work/php.out" 2>&1 &
pids+=($!)
for port in 88 3128 8080; do
    for _ in $(seq 100); do
        (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue 2
        sleep 0.1
    done
    fail "nothing listens on port $port"
done

if [ ${#emulator[@]} -gt 0 ]; then
    cp -a "${WINEPREFIX:?the prefix to copy}" "$work/prefix"
    export WINEPREFIX="$work/prefix"
    # wineserver keeps its folder under TMPDIR: here, so that none is left behind.
    mkdir "$work/tmp"
    export TMPDIR="$work/tmp"
    unset DISPLAY # the check needs none, and the session's display is outside
fi

export KRB5CCNAME="FILE:$work/ticket"
echo "$user_password" | kinit alice >/dev/null || fail "kinit did not get a ticket"

# check CACHE: the check through the proxy, with the Kerberos cache CACHE, as JSON.
check() {
    KRB5CCNAME="FILE:$1" "${emulator[@]}" "$vantrel" --utf8 --check --json \
        --host vantrel-upstream.invalid:8080 --proxy "$proxy:3128"
}

out=$(check "$work/ticket") || fail "with a ticket the check failed: $out"
grep -q '"ok":true' <<<"$out" || fail "with a ticket: $out"
grep -q " alice@$realm " "$work/access.log" || fail "squid did not see alice sign in"
echo "PASS: $name(with a ticket): squid saw alice@$realm"

rc=0
out=$(check "$work/no-ticket") || rc=$?
[ "$rc" -eq 1 ] || fail "without a ticket the check ended with $rc: $out"
grep -q '"kind":"proxy_auth"' <<<"$out" || fail "without a ticket: $out"
echo "PASS: $name(without a ticket): the proxy's 407 is the verdict"
