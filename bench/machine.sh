#!/usr/bin/env bash
# The machine the figures come from.
set -euo pipefail
echo "nproc:  $(nproc)"
echo "CPU:    $(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)"
echo "memory: $(awk '/^MemTotal/ {printf "%.1f GiB\n", $2 / 1048576}' /proc/meminfo)"
echo "kernel: $(uname -r)"
echo "Debian: $(cat /etc/debian_version)"
echo "Qt:     $(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo unknown)"
echo "curl:   $(curl --version | head -n1 | cut -d' ' -f1-2)"
echo "PHP:    $(php -n -r 'echo PHP_VERSION;')"
hv=$(lscpu 2>/dev/null | awk -F': *' '/^Hypervisor vendor/ {print $2}')
echo "virtualised: ${hv:-no}"
