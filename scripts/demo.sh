#!/usr/bin/env bash
# Serves the sample server_time.php on a free loopback port with PHP's built-in server and
# opens Vantrel pointed at it. The sample server stops when the window closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps
vantrel_build_tool "$root"
build="$root/build"

php=
trap '[ -n "$php" ] && kill "$php" 2>/dev/null; true' EXIT
for _ in $(seq 20); do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue # taken
    php -n -S "127.0.0.1:$port" -t "$root/sample" >/dev/null 2>&1 &
    php=$!
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break 2
        kill -0 "$php" 2>/dev/null || break
        sleep 0.1
    done
    kill "$php" 2>/dev/null || true
    php=
done
[ -n "$php" ] || { echo "could not start the sample server" >&2; exit 1; }
echo "sample server: http://127.0.0.1:$port/server_time.php"
"$build/app/vantrel" --host "127.0.0.1:$port" "$@"
