#!/usr/bin/env bash
# Serves the sample server_time.php on a free loopback port with PHP's built-in server and
# opens Vantrel pointed at it. The sample server stops when the window closes.
# Only the tool writes to standard output, so "scripts/demo.sh --check > reply.txt" holds
# the reply alone; the build's progress and the server's address go to standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
{
    vantrel_install_deps
    vantrel_build_tool "$root"
} >&2
build="$root/build"

sample_pid=
trap '[ -n "$sample_pid" ] && kill "$sample_pid" 2>/dev/null; true' EXIT
vantrel_start_sample_server "$root" >&2
echo "sample server: http://127.0.0.1:$sample_port/server_time.php" >&2
"$build/app/vantrel" --host "127.0.0.1:$sample_port" "$@"
