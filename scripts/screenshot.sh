#!/usr/bin/env bash
# Opens the real window under Xvfb with a CJK font and writes a PNG of it.
# Usage: scripts/screenshot.sh [output.png]   (default: docs/screenshot.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps imagemagick x11-utils
out=$(realpath -m "${1:-$root/docs/screenshot.png}")
build="$root/build"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target vantrel

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x360x24 -nolisten tcp &
xvfb=$!
app=
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
QT_QPA_PLATFORM=xcb "$build/app/vantrel" "$@" &
app=$!
for _ in $(seq 100); do
    # The viewable top-level window titled Vantrel (Qt also makes a hidden leader window).
    id=$(xwininfo -root -children 2>/dev/null | awk '/"Vantrel"/ {print $1}' | while read -r w; do
        xwininfo -id "$w" | grep -q 'IsViewable' && echo "$w"
    done | head -n1)
    [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { echo "the window did not open" >&2; exit 1; }
sleep 0.5 # let the first paint land
mkdir -p "$(dirname "$out")"
import -window "$id" "$out"
echo "wrote $out"
