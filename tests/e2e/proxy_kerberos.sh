#!/usr/bin/env bash
# Signing in to a proxy with the user's own Kerberos ticket, as on a company network: an
# MIT KDC, squid with its Negotiate helper and the sample server, in a network and mount
# namespace of this test's own (loopback only; its own hosts, resolv.conf and krb5.conf
# mounted over the real ones). The check goes through the proxy with nothing written:
# libcurl's SSPI under Wine (Wine's Kerberos package), its GSSAPI on Linux.
# Usage: proxy_kerberos.sh SAMPLE_DIR VANTREL [EMULATOR...]
# Under an emulator (Wine) WINEPREFIX names the prefix to copy.
set -euo pipefail
name=proxy_kerberos
log_files=(kdc.out squid.out cache.log access.log)
. "$(dirname "$0")/sign_in.sh"

if [ "${1:-}" != --inside ]; then
    for tool in unshare ip krb5kdc kdb5_util kadmin.local kinit kdestroy squid php; do
        command -v "$tool" >/dev/null || skip "needs $tool (scripts/deps.sh installs it)"
    done
    [ -x /usr/lib/squid/negotiate_kerberos_auth ] || skip "needs squid's negotiate_kerberos_auth"
    run_inside "$@"
fi

begin_inside "$@"
realm=VANTREL.TEST
write_names kdc.vantrel.test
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

# squid drops to its own user: the keytab must be readable to it.
chmod 644 "$work/http.keytab"
start_servers \
    "negotiate program /usr/lib/squid/negotiate_kerberos_auth -k $work/http.keytab -s HTTP/$proxy@$realm" \
    "negotiate children 2" "negotiate keep_alive on"
wait_for 88 3128 8080
use_wine_prefix

export KRB5CCNAME="FILE:$work/ticket"
echo "$user_password" | kinit alice >/dev/null || fail "kinit did not get a ticket"

# check CACHE: the check through the proxy, with the Kerberos cache CACHE, as JSON.
check() {
    KRB5CCNAME="FILE:$1" check_through_proxy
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
