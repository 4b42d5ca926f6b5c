#!/usr/bin/env bash
# Signing in to an NTLM proxy with this PC's own sign-in, as on a company network: Wine's
# NTLM package asks Samba's ntlm_auth, which takes the password winbindd holds for the
# user (wbinfo --ccache-save), as Windows holds the password of whoever signed in. squid's
# NTLM helper (squid_ntlm_auth.php) checks the NTLMv2 answer against that password. All in
# a network and mount namespace of this test's own: loopback only, its own hosts,
# resolv.conf and smb.conf mounted over the real ones, tmpfs over Samba's folders.
# Usage: proxy_ntlm.sh SAMPLE_DIR VANTREL [EMULATOR...]
# Under an emulator (Wine) WINEPREFIX names the prefix to copy: Wine makes sockets in its
# wineserver, which must be started inside the namespace.
set -euo pipefail
name=proxy_ntlm

skip() {
    echo "SKIP   : $name $1"
    exit 0
}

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
    [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
    wait
}
trap finish EXIT

fail() {
    echo "FAIL: $name: $1" >&2
    for log in winbindd.out squid.out cache.log access.log; do
        [ -f "$work/$log" ] && { echo "--- $log" >&2; tail -20 "$work/$log" >&2; }
    done
    exit 1
}

ip link set lo up # winbindd wants a network interface
proxy=proxy.vantrel.test
# Wine runs "ntlm_auth --use-cached-creds --username=U", U its user name ($USER, else the
# Unix user's), and no domain: ntlm_auth takes winbindd's, the workgroup.
user=$(id -un)
domain=VANTREL-PC
export USER=$user LOGNAME=$user
printf '127.0.0.1 localhost %s vantrel-upstream.invalid\n::1 localhost\n' "$proxy" >"$work/hosts"
echo 'nameserver 127.0.0.1' >"$work/resolv.conf"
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

# squid drops to its own user: the folder, the helper and the password must be readable to
# it. The password is this run's own.
chmod 755 "$work"
password="pw-$RANDOM$RANDOM$RANDOM"
echo "$password" >"$work/password"
cp "$(dirname "$0")/squid_ntlm_auth.php" "$work/"
chmod 644 "$work/password" "$work/squid_ntlm_auth.php"
cat >"$work/squid.conf" <<EOF
http_port 127.0.0.1:3128
pid_filename $work/squid.pid
cache_log $work/cache.log
access_log stdio:$work/access.log
cache deny all
coredump_dir $work
shutdown_lifetime 0 seconds
auth_param ntlm program $(command -v php) $work/squid_ntlm_auth.php $user $work/password $domain
auth_param ntlm children 2
auth_param ntlm keep_alive on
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
for port in 3128 8080; do
    for _ in $(seq 100); do
        (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue 2
        sleep 0.1
    done
    fail "nothing listens on port $port"
done
for _ in $(seq 100); do
    wbinfo -p >/dev/null 2>&1 && break
    sleep 0.1
done
wbinfo -p >/dev/null 2>&1 || fail "winbindd does not answer"

cp -a "${WINEPREFIX:?the prefix to copy}" "$work/prefix"
export WINEPREFIX="$work/prefix"
# wineserver keeps its folder under TMPDIR: here, so that none is left behind.
mkdir "$work/tmp"
export TMPDIR="$work/tmp"
unset DISPLAY # the check needs none, and the session's display is outside

# remember PASSWORD: winbindd holds PASSWORD as the user's, as a sign-in leaves it. The
# name is the one ntlm_auth asks for: DOMAIN\user.
remember() {
    wbinfo --ccache-save="$domain\\$user%$1" >/dev/null || fail "winbindd did not take the password"
}

# check: the check through the proxy, as JSON.
check() {
    "${emulator[@]}" "$vantrel" --utf8 --check --json --host vantrel-upstream.invalid:8080 \
        --proxy "$proxy:3128"
}

# Nothing held yet: ntlm_auth asks for a password, which SSPI does not have.
rc=0
out=$(check) || rc=$?
[ "$rc" -eq 1 ] || fail "with no password held the check ended with $rc: $out"
grep -q '"kind":"proxy_auth"' <<<"$out" || fail "with no password held: $out"
grep -q '"reason":"auth_unusable"' <<<"$out" || fail "with no password held: $out"
echo "PASS: $name(no password held): this PC's sign-in could not be used"

remember "$password"
out=$(check) || fail "with the user's password held the check failed: $out"
grep -q '"ok":true' <<<"$out" || fail "with the user's password held: $out"
grep -q " $user HIER_DIRECT/" "$work/access.log" || fail "squid did not see $user sign in"
echo "PASS: $name(the user's own sign-in): squid saw $user sign in with nothing written"

remember "not-$password"
rc=0
out=$(check) || rc=$?
[ "$rc" -eq 1 ] || fail "with a wrong password held the check ended with $rc: $out"
grep -q '"kind":"proxy_auth"' <<<"$out" || fail "with a wrong password held: $out"
grep -q '"reason":"auth_refused"' <<<"$out" || fail "with a wrong password held: $out"
grep -q "squid_ntlm_auth: wrong password" "$work/cache.log" ||
    fail "squid's helper saw no answer with the wrong password"
echo "PASS: $name(a wrong password held): the sign-in was sent and refused"
