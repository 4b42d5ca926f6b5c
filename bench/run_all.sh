#!/usr/bin/env bash
# Every benchmark once, with the machine's description first. By hand only.
set -euo pipefail
dir=$(dirname "$0")
"$dir/machine.sh"
"$dir/check_vs_curl.sh"
"$dir/repeat_vs_curl.sh"
"$dir/window_module.sh"
"$dir/first_paint.sh"
"$dir/requests.sh" --decompose
