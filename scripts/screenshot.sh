#!/usr/bin/env bash
# Opens the real window under Xvfb with a CJK font, runs one check against the sample
# server on loopback, and writes a PNG of the window: once at 96 dpi and once at 192 dpi
# (Xft.dpi, which Qt turns into a device pixel ratio of 2).
# Usage: scripts/screenshot.sh [output.png]   (default: docs/screenshot.png; the 192-dpi
# picture goes beside it as <name>-192dpi.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps imagemagick x11-utils x11-xserver-utils xdotool
out=$(realpath -m "${1:-$root/docs/screenshot.png}")
vantrel_build_tool "$root" >/dev/null
build="$root/build"

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

vantrel_start_sample_server "$root"
pids+=("$sample_pid")

# shoot DPI FILE: the window on a display of its own at DPI dots per inch.
shoot() {
    local dpi=$1 file=$2 scale=$(($1 / 96)) display id
    # -noreset: the server would drop the resources below once xrdb disconnects.
    vantrel_start_xvfb -screen 0 $((640 * scale))x$((360 * scale))x24 -dpi "$dpi" -noreset
    display=$xvfb_display
    local xvfb=$xvfb_pid
    pids+=("$xvfb")
    echo "Xft.dpi: $dpi" | DISPLAY=$display xrdb -nocpp -merge

    DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/app/vantrel" --host "127.0.0.1:$sample_port" \
        2>/dev/null &
    local app=$!
    pids+=("$app")
    id=
    for _ in $(seq 100); do
        # The viewable top-level window titled Vantrel (Qt also makes a hidden leader window).
        id=$(DISPLAY=$display xwininfo -root -children 2>/dev/null | awk '/"Vantrel"/ {print $1}' \
            | while read -r w; do
                DISPLAY=$display xwininfo -id "$w" | grep -q 'IsViewable' && echo "$w"
            done | head -n1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "the window did not open at $dpi dpi" >&2; exit 1; }
    sleep 0.5 # let the first paint land
    # サーバー日時取得 sits at (336, 24) in the window, 137 x 25 logical pixels.
    DISPLAY=$display xdotool mousemove --window "$id" $((404 * scale)) $((36 * scale)) click 1
    sleep 1
    mkdir -p "$(dirname "$file")"
    DISPLAY=$display import -window "$id" "$file"
    kill "$app" "$xvfb" 2>/dev/null || true
    echo "wrote $file"
}

shoot 96 "$out"
shoot 192 "${out%.png}-192dpi.png"
