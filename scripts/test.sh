#!/usr/bin/env bash
# Builds Vantrel and runs every test: the whole suite (soak and package included), then
# the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer together
# with the fuzz targets.
# Usage: scripts/test.sh [--quick]   (--quick: the ordinary build's suite only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
quick=false
[ "${1:-}" = "--quick" ] && quick=true
if $quick; then vantrel_install_deps; else vantrel_install_deps clang libclang-rt-14-dev; fi
jobs=$(nproc)

build="$root/build"
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --parallel "$jobs"
(cd "$build" && ctest --output-on-failure --timeout 300 -j "$jobs")
$quick && exit 0

echo "== sanitizer build: AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer, fuzzers"
san="-fsanitize=address,undefined"
asan="$root/build-asan"
cmake -S "$root" -B "$asan" -DBUILD_TESTING=ON -DVANTREL_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$san -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_MODULE_LINKER_FLAGS="$san" >/dev/null
cmake --build "$asan" --parallel "$jobs"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The package test strips and packs binaries; the ordinary build already ran it.
cd "$asan"
ctest --output-on-failure --timeout 600 -j "$jobs" -LE package
