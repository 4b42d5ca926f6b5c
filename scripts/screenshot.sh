#!/usr/bin/env bash
# Opens the real window under Xvfb with a CJK font, runs one check against the sample
# server on loopback, and writes a PNG of the window: once at 96 dpi and once at 192 dpi
# (Xft.dpi, which Qt turns into a device pixel ratio of 2). サーバー日時取得 is pressed by
# its name, through the accessibility bus (scripts/press.py).
# Usage: scripts/screenshot.sh [output.png]   (default: docs/screenshot.png; the 192-dpi
# picture goes beside it as <name>-192dpi.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
vantrel_install_deps imagemagick x11-utils x11-xserver-utils dbus at-spi2-core python3-dbus
out=$(realpath -m "${1:-$root/docs/screenshot.png}")
vantrel_build_tool "$root" >/dev/null
build="$root/build"

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

vantrel_start_sample_server "$root"
pids+=("$sample_pid")
# A session bus of its own, where the window and press.py find the accessibility bus; the
# runtime folder keeps that bus's socket apart from other sessions'.
export XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
mkdir -m 700 "$XDG_RUNTIME_DIR"
vantrel_start_daemon /dev/null test -S "$work/bus" -- \
    dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" || {
    echo "could not start a session bus" >&2
    exit 1
}
pids+=("$daemon_pid")

# shoot DPI FILE: the window on a display of its own at DPI dots per inch.
shoot() {
    local dpi=$1 file=$2 scale=$(($1 / 96)) display id
    # -noreset: the server would drop the resources below once xrdb disconnects.
    vantrel_start_xvfb -screen 0 $((640 * scale))x$((360 * scale))x24 -dpi "$dpi" -noreset
    display=$xvfb_display
    local xvfb=$xvfb_pid
    pids+=("$xvfb")
    echo "Xft.dpi: $dpi" | DISPLAY=$display xrdb -nocpp -merge

    DISPLAY=$display QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$build/app/vantrel" --host "127.0.0.1:$sample_port" 2>/dev/null &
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
    # Waits for the reply in the result box too.
    "$root/scripts/press.py" Vantrel サーバー日時取得 結果
    sleep 0.5 # let its paint land
    mkdir -p "$(dirname "$file")"
    DISPLAY=$display import -window "$id" "$file"
    kill "$app" "$xvfb" 2>/dev/null || true
    echo "wrote $file"
}

shoot 96 "$out"
shoot 192 "${out%.png}-192dpi.png"
