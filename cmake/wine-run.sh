#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix, for ctest and for
# GoogleTest's discovery (the cross build's CROSSCOMPILING_EMULATOR).
#
#   wine-run.sh PREFIX PROGRAM [ARGS...]   run PROGRAM, output with bare LF ends
#   wine-run.sh PREFIX --start             start the prefix's wineserver, boot it
#   wine-run.sh PREFIX --stop              stop that prefix's wineserver only
#
# The first run against a prefix with no server starts a persistent one and
# boots the prefix with its output sent to a log: Wine's background services
# inherit whatever output the first process has, and a pipe they keep open
# makes ctest and the discovery wait for ever. A cold start also costs
# seconds per program. DISPLAY is passed on as given: the first Wine process
# of a prefix decides whether windows can be created later.
set -euo pipefail

prefix=$(realpath -m -- "$1")   # Wine takes absolute prefixes only
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='   # never offer to download Mono or Gecko
# bench/cli/process_bench.py starts Wine with these same settings itself.

find_tool() {
    local name
    for name in "$@"; do
        if [[ -x "$name" ]] || command -v "$name" >/dev/null; then
            echo "$name"
            return
        fi
    done
    echo "wine-run.sh: none of $* is installed (scripts/deps.sh windows)" >&2
    exit 127
}
wine=$(find_tool wine64 /usr/lib/wine/wine64 wine)
wineserver=$(find_tool /usr/lib/wine/wineserver64 wineserver64 wineserver)

# Wine's loader sits at a fixed address and, where Wine has no preloader
# (Debian ships none), the kernel starts its heap anywhere in the gigabyte
# after it. About one start in several thousand that heap covers the page
# Wine must map at 0x7ffe0000, and Wine exits 1 before the program runs,
# saying only "failed to map the shared user data" (an error WINEDEBUG=-all
# hides). Without address randomisation the heap starts right after the
# loader, well clear of that page. Where the personality cannot be set (a
# container's seccomp profile may refuse it), Wine is run as it is.
fixed_layout=()
if setarch -R true 2>/dev/null; then
    fixed_layout=(setarch -R)
fi
run_wine() {
    "${fixed_layout[@]}" "$wine" "$@"
}

start_prefix() {
    mkdir -p "$prefix"
    # One warm-up at a time, however many tests ctest starts at once.
    exec {lock}>"$prefix.lock"
    flock "$lock"
    local status=0
    # The server and the services outlive us: they must not inherit our
    # output, which would then stay open, nor the lock, which would stay held.
    "$wineserver" -p >>"$prefix.boot.log" 2>&1 </dev/null {lock}>&- || status=$?
    case $status in
    0) run_wine wineboot -i >>"$prefix.boot.log" 2>&1 </dev/null {lock}>&- || status=$? ;;
    2) status=0 ;;   # this prefix's server is already running
    esac
    if (( status != 0 )); then
        echo "wine-run.sh: starting the prefix $prefix failed ($status):" >&2
        tail -n 20 "$prefix.boot.log" >&2
        exit "$status"
    fi
    exec {lock}>&-
}

# MinGW programs under Wine end their lines with CR LF; test names read by
# the discovery must not keep the CR. A terminal is left as it is: Wine makes
# it the program's console, which draws its own line ends.
run_program() {
    if [[ -t 2 ]]; then
        run_wine "$@" | sed -u 's/\r$//'
    elif [[ "$(readlink /proc/$$/fd/1)" == "$(readlink /proc/$$/fd/2)" ]]; then
        # Both streams sent to one place stay one stream, so that their
        # lines keep the order the program wrote them in.
        run_wine "$@" 2>&1 | sed -u 's/\r$//'
    else
        run_wine "$@" 2> >(sed -u 's/\r$//' >&2) | sed -u 's/\r$//'
    fi
}

# A listing has no side effects, so one that fails is tried once more, with
# Wine's own errors shown: where the heap cannot be kept clear of Wine's page
# (above), a start can still fail having printed nothing, and a discovery
# that fails loses every test of the program. Its output is held back until
# it succeeds, so a failed try cannot leave half a list behind.
list_tests() {
    local listing status=0
    listing=$(mktemp)
    run_program "$@" >"$listing" || status=$?
    if (( status != 0 )); then
        echo "wine-run.sh: listing the tests of $1 failed ($status); trying once more" >&2
        sleep 2
        status=0
        WINEDEBUG=err+all run_program "$@" >"$listing" || status=$?
    fi
    cat "$listing"
    rm -f "$listing"
    return "$status"
}

case ${1:-} in
--start) start_prefix ;;
--stop) "$wineserver" -k 2>/dev/null || true ;;   # nothing to stop is fine
'') echo "usage: wine-run.sh PREFIX (PROGRAM [ARGS...] | --start | --stop)" >&2; exit 2 ;;
*)
    start_prefix
    if [[ " $* " == *" --gtest_list_tests "* ]]; then
        list_tests "$@"
    else
        run_program "$@"
    fi
    ;;
esac
