#!/usr/bin/env bash
# Opens the real window under Xvfb with a CJK font, runs one check against the sample
# server on loopback, and writes a PNG of the window.
# Usage: scripts/screenshot.sh [output.png]   (default: docs/screenshot.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps imagemagick x11-utils xdotool
out=$(realpath -m "${1:-$root/docs/screenshot.png}")
vantrel_build_tool "$root" >/dev/null
build="$root/build"

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x360x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

vantrel_start_sample_server "$root"
pids+=("$sample_pid")

QT_QPA_PLATFORM=xcb "$build/app/vantrel" --host "127.0.0.1:$sample_port" 2>/dev/null &
pids+=($!)
id=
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
# サーバー日時取得 sits at (336, 24) in the window, 137 x 25 pixels.
xdotool mousemove --window "$id" 404 36 click 1
sleep 1
mkdir -p "$(dirname "$out")"
import -window "$id" "$out"
echo "wrote $out"
