#!/usr/bin/env bash
# Signing in to an NTLM proxy with this PC's own sign-in, as on a company network: Wine's
# NTLM package asks Samba's ntlm_auth, which takes the password winbindd holds for the
# user (wbinfo --ccache-save), as Windows holds the password of whoever signed in. squid's
# NTLM helper (squid_ntlm_auth.php) checks the NTLMv2 answer against that password. All in
# a network and mount namespace of this test's own: loopback only, its own hosts,
# resolv.conf and smb.conf mounted over the real ones, tmpfs over Samba's folders.
# Usage: proxy_ntlm.sh SAMPLE_DIR VANTREL [EMULATOR...]
# Under an emulator (Wine) WINEPREFIX names the prefix to copy.
set -euo pipefail
name=proxy_ntlm
log_files=(winbindd.out squid.out cache.log access.log)
. "$(dirname "$0")/sign_in.sh"

if [ "${1:-}" != --inside ]; then
    # libcurl's NTLM on Linux needs a written login: nothing there signs in as the user.
    [ $# -gt 2 ] || skip "NTLM with this PC's sign-in is SSPI's, Windows only"
    for tool in unshare ip winbindd wbinfo ntlm_auth squid php wineserver; do
        command -v "$tool" >/dev/null || skip "needs $tool (scripts/deps.sh installs it)"
    done
    # winbindd's socket is always in /run/samba: a tmpfs over it keeps it in the namespace.
    for dir in /run/samba /var/lib/samba /var/cache/samba /etc/samba/smb.conf; do
        [ -e "$dir" ] || skip "no $dir to mount over (winbind's packages make it)"
    done
    run_inside "$@"
fi

begin_inside "$@" # loopback up: winbindd wants a network interface
# Wine runs "ntlm_auth --use-cached-creds --username=U", U its user name ($USER, else the
# Unix user's), and no domain: ntlm_auth takes winbindd's, the workgroup.
user=$(id -un)
domain=VANTREL-PC
export USER=$user LOGNAME=$user
write_names
mkdir -p "$work"/samba/{lock,state,cache,private,pid}
cat >"$work/smb.conf" <<EOF
[global]
    workgroup = $domain
    netbios name = $domain
    security = user
    server role = standalone server
    lock directory = $work/samba/lock
    state directory = $work/samba/state
    cache directory = $work/samba/cache
    private dir = $work/samba/private
    pid directory = $work/samba/pid
    log file = $work/samba/log.%m
    logging = file
EOF
for file in hosts resolv.conf samba/smb.conf; do
    mount --bind "$work/${file#samba/}" "/etc/$file"
done
for dir in /run/samba /var/lib/samba /var/cache/samba /var/log/samba; do
    if [ -d "$dir" ]; then mount -t tmpfs -o mode=755 tmpfs "$dir"; fi
done
# Samba 4.17's -i refuses to log to stdout; -F with --debug-stdout does it.
winbindd -F --debug-stdout --no-process-group -d 3 >"$work/winbindd.out" 2>&1 &
pids+=($!)

# squid drops to its own user: the helper and the password must be readable to it. The
# password is this run's own.
password="pw-$RANDOM$RANDOM$RANDOM"
echo "$password" >"$work/password"
cp "$(dirname "$0")/squid_ntlm_auth.php" "$work/"
chmod 644 "$work/password" "$work/squid_ntlm_auth.php"
start_servers \
    "ntlm program $(command -v php) $work/squid_ntlm_auth.php $user $work/password $domain" \
    "ntlm children 2" "ntlm keep_alive on"
wait_for 3128 8080
for _ in $(seq 100); do
    wbinfo -p >/dev/null 2>&1 && break
    sleep 0.1
done
wbinfo -p >/dev/null 2>&1 || fail "winbindd does not answer"

use_wine_prefix

# remember PASSWORD: winbindd holds PASSWORD as the user's, as a sign-in leaves it. The
# name is the one ntlm_auth asks for: DOMAIN\user.
remember() {
    wbinfo --ccache-save="$domain\\$user%$1" >/dev/null || fail "winbindd did not take the password"
}


# Nothing held yet: ntlm_auth asks for a password, which SSPI does not have.
rc=0
out=$(check_through_proxy) || rc=$?
[ "$rc" -eq 1 ] || fail "with no password held the check ended with $rc: $out"
grep -q '"kind":"proxy_auth"' <<<"$out" || fail "with no password held: $out"
grep -q '"reason":"auth_unusable"' <<<"$out" || fail "with no password held: $out"
echo "PASS: $name(no password held): this PC's sign-in could not be used"

remember "$password"
out=$(check_through_proxy) || fail "with the user's password held the check failed: $out"
grep -q '"ok":true' <<<"$out" || fail "with the user's password held: $out"
grep -q " $user HIER_DIRECT/" "$work/access.log" || fail "squid did not see $user sign in"
echo "PASS: $name(the user's own sign-in): squid saw $user sign in with nothing written"

remember "not-$password"
rc=0
out=$(check_through_proxy) || rc=$?
[ "$rc" -eq 1 ] || fail "with a wrong password held the check ended with $rc: $out"
grep -q '"kind":"proxy_auth"' <<<"$out" || fail "with a wrong password held: $out"
grep -q '"reason":"auth_refused"' <<<"$out" || fail "with a wrong password held: $out"
grep -q "squid_ntlm_auth: wrong password" "$work/cache.log" ||
    fail "squid's helper saw no answer with the wrong password"
echo "PASS: $name(a wrong password held): the sign-in was sent and refused"
