# shellcheck shell=bash
# Sourced by scripts/test.sh and scripts/windows.sh: runs a CTest suite and adds it up.
# CTest counts a test program whose Qt Test functions skipped as passed, so the skips are
# read from its output and listed, each with its reason.

passed=0
failed=0
skipped=0
skips=()

# run_suite BUILD_DIR CTEST_ARGS...: runs ctest, shows the failures, adds to the totals.
run_suite() {
    local dir=$1 junit log
    shift
    junit="$dir/junit.xml"
    log="$dir/ctest.log"
    rm -f "$junit"
    local rc=0
    # The whole output of every test goes to the JUnit file, passed ones' too, for the skips.
    (cd "$dir" && ctest --output-on-failure --test-output-size-passed 4000000 \
        --output-junit "$junit" "$@") >"$log" 2>&1 || rc=$?
    if [ ! -f "$junit" ]; then
        cat "$log" >&2
        echo "ctest wrote no results (exit $rc)" >&2
        exit 1
    fi
    local total notrun disabled ok
    total=$(grep -o -m1 'tests="[0-9]*"' "$junit" | tr -dc 0-9 || true)
    notrun=$(grep -o -m1 'skipped="[0-9]*"' "$junit" | tr -dc 0-9 || true)
    disabled=$(grep -o -m1 'disabled="[0-9]*"' "$junit" | tr -dc 0-9 || true)
    ok=$(grep -c '<testcase .*status="run"' "$junit" || true)
    local bad=$((${total:-0} - ok - ${notrun:-0} - ${disabled:-0}))
    # Only what a person needs: the failing tests' output, then ctest's own summary.
    if [ "$bad" -ne 0 ] || [ "$rc" -ne 0 ]; then
        cat "$log"
        [ "$bad" -eq 0 ] && bad=1 # ctest failed without a failing test: count it
    else
        grep -E '^[0-9]+% tests passed' "$log" || true
    fi
    local where found line
    where=$(basename "$dir")
    # Either list may be empty: a grep that finds nothing must not end the other.
    mapfile -t found < <(
        { grep -o '<testcase name="[^"]*"[^>]*status="notrun"' "$junit" || true; } |
            sed 's/<testcase name="\([^"]*\)".*/\1: not run/'
        { grep -o 'SKIP   : .*' "$junit" || true; } | sed -e 's/^SKIP   : //' -e 's/&lt;/</g' \
            -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g'
    )
    for line in "${found[@]}"; do skips+=("$where: $line"); done
    passed=$((passed + ok))
    failed=$((failed + bad))
    skipped=$((skipped + ${#found[@]}))
}

# The skipped tests with their reasons, then "N passed, M failed, K skipped": N and M count
# test programs, K the test functions (or rows of one) that skipped.
print_totals() {
    if [ ${#skips[@]} -gt 0 ]; then
        echo "Skipped:"
        printf '  %s\n' "${skips[@]}"
    fi
    echo "$passed passed, $failed failed, $skipped skipped"
}
