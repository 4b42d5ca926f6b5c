#!/usr/bin/env bash
# Builds Vantrel and opens its window. Arguments go to the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps
vantrel_build_tool "$root"
exec "$root/build/app/vantrel" "$@"
