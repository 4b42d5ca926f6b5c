#!/usr/bin/env bash
# Builds Vantrel and runs every test: the whole suite (soak and package included), then
# the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer together
# with the fuzz targets. Build output goes to a log that is shown only when a build
# fails. The skipped tests are listed with their reasons, and the last line adds up both
# suites: "N passed, M failed, K skipped".
set -euo pipefail
usage="usage: scripts/test.sh [--quick]   (--quick: the ordinary build's suite only)"
quick=false
case $# in
0) ;;
1)
    case $1 in
    --quick) quick=true ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; echo "$usage" >&2; exit 2 ;;
    esac
    ;;
*) echo "$usage" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
jobs=$(nproc)
started=$SECONDS
. "$root/scripts/suite.sh"

stage() { printf '[%3d s] %s\n' $((SECONDS - started)) "$*"; }

# run_quietly LOG COMMAND...: the command's output goes to LOG, shown only if it fails.
run_quietly() {
    local log=$1
    shift
    if ! "$@" >>"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "failed: $* (whole log: $log)" >&2
        exit 1
    fi
}

build="$root/build"
mkdir -p "$build"
: >"$build/build.log"
stage "installing missing packages (log: build/build.log)"
extra=(lintian desktop-file-utils clang-format shellcheck)
$quick || extra+=(clang libclang-rt-14-dev)
run_quietly "$build/build.log" vantrel_install_deps "${extra[@]}"
stage "checking the formatting of the C++ files and the shell scripts"
(
    cd "$root"
    # One style, the committed .clang-format; the scripts as shellcheck reads them.
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t sources < <(git ls-files '*.cpp' '*.h')
        mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
    else
        mapfile -t sources < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
        mapfile -t scripts < <(find . -path ./build\* -prune -o -name '*.sh' -print)
    fi
    clang-format --dry-run -Werror "${sources[@]}"
    shellcheck "${scripts[@]}"
) || { echo "failed: formatting or shellcheck findings above" >&2; exit 1; }
stage "building (log: build/build.log)"
run_quietly "$build/build.log" cmake -S "$root" -B "$build" -DBUILD_TESTING=ON
run_quietly "$build/build.log" cmake --build "$build" --parallel "$jobs"
stage "running the suite"
run_suite "$build" -j "$jobs" --timeout 300

if ! $quick; then
    san="-fsanitize=address,undefined"
    asan="$root/build-asan"
    mkdir -p "$asan"
    stage "building with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzers" \
        "(log: build-asan/build.log)"
    : >"$asan/build.log"
    run_quietly "$asan/build.log" cmake -S "$root" -B "$asan" -DBUILD_TESTING=ON -DVANTREL_FUZZ=ON \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="$san -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_MODULE_LINKER_FLAGS="$san"
    run_quietly "$asan/build.log" cmake --build "$asan" --parallel "$jobs"
    export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizer-suppressions.txt:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    stage "running the suite under the sanitizers, with a minute of each fuzzer"
    # The package test strips and packs binaries; the ordinary build already ran it.
    run_suite "$asan" -j "$jobs" --timeout 600 -LE package
fi

stage "done"
print_totals
[ "$failed" -eq 0 ]
