#!/usr/bin/env bash
# Builds Vantrel and opens its window. Arguments go to the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps
build="$root/build"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target vantrel
exec "$build/app/vantrel" "$@"
