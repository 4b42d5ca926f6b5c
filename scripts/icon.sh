#!/usr/bin/env bash
# Renders packaging/vantrel.svg into packaging/vantrel.ico (16 to 256 pixels) for the
# Windows build and the window. Run it after changing the SVG; the .ico is checked in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
# The extra coders draw SVG through librsvg.
vantrel_install_deps imagemagick libmagickcore-6.q16-6-extra
# A high density renders the 256-pixel image from the vector, not from a blown-up bitmap;
# Windows reads 8-bit channels only.
convert -background none -density 384 "$root/packaging/vantrel.svg" \
    -depth 8 -define icon:auto-resize=256,64,48,32,24,16 "$root/packaging/vantrel.ico"
echo "wrote $root/packaging/vantrel.ico"
