#!/usr/bin/env bash
# Serves the sample server_time.php on a free loopback port with PHP's built-in server and
# opens Vantrel pointed at it. The sample server stops when the window closes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps
vantrel_build_tool "$root"
build="$root/build"

sample_pid=
trap '[ -n "$sample_pid" ] && kill "$sample_pid" 2>/dev/null; true' EXIT
vantrel_start_sample_server "$root"
echo "sample server: http://127.0.0.1:$sample_port/server_time.php"
"$build/app/vantrel" --host "127.0.0.1:$sample_port" "$@"
