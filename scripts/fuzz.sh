#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# bounded time from the seed corpus in fuzz/corpus. The seeds are copied to a
# scratch corpus, so the repository is never changed. Exits non-zero on any
# finding; the crashing input is kept in build-fuzz/findings.
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   SECONDS  the whole run, shared equally by the targets (default 60); for
#            a longer search give more, e.g. scripts/fuzz.sh 3600 for an hour
#   TARGET   only these (name_line data_text loader pass made_changes command_line
#            encodings);
#            all of them by default
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(name_line data_text loader pass made_changes command_line encodings)
usage() {
    echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]]; targets: ${all_targets[*]}" >&2
    exit 2
}
total_seconds="${1:-60}"
[[ "$total_seconds" =~ ^[0-9]+$ ]] || usage
(( $# > 0 )) && shift
names=("${@:-${all_targets[@]}}")
targets=()
for name in "${names[@]}"; do
    [[ " ${all_targets[*]} " == *" $name "* ]] || usage
    targets+=("fuzz_$name")
done
build=build-fuzz

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is missing (apt-get install clang)" >&2
    exit 1
fi
# clang's Debian package only recommends the runtimes libFuzzer links with.
if ! compgen -G "$(clang++ -print-runtime-dir)/libclang_rt.fuzzer*" >/dev/null; then
    echo "fuzz.sh: the libFuzzer runtime is missing (scripts/deps.sh test installs it)" >&2
    exit 1
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTULLOR_BUILD_GUI=OFF -DBUILD_TESTING=OFF -DTULLOR_BUILD_FUZZ=ON
cmake --build "$build" --target "${targets[@]}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
findings="$build/findings"
mkdir -p "$findings"

# The pass target must have been where a narrow column would wrap: its
# seeds put first names past both limits, and it says when it gets there.
reaches_far_columns() {
    [[ "$1" != pass ]] && return 0
    grep -q 'past column 255$' "$2" && grep -q 'past column 65535$' "$2"
}

per_target=$(( total_seconds / ${#targets[@]} ))
(( per_target > 0 )) || per_target=1
status=0
for target in "${targets[@]}"; do
    name="${target#fuzz_}"
    corpus="$scratch/$name"
    log="$build/$target.log"
    mkdir -p "$corpus"
    cp -R fuzz/corpus/"$name"/. "$corpus"/
    echo "== $target for ${per_target}s (log: $log)"
    # A finding ends the run with a non-zero status; a slow or bloated input
    # counts as one too.
    if "$build/fuzz/$target" "$corpus" \
        -max_total_time="$per_target" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" </dev/null >"$log" 2>&1; then
        grep -E '^Done [0-9]+ runs' "$log" || true
        if ! reaches_far_columns "$name" "$log"; then
            echo "fuzz.sh: $target never reached a first name past column 255 and past 65535" >&2
            status=1
        fi
    else
        tail -n 60 "$log" >&2
        echo "fuzz.sh: $target found a problem; the input is kept in $findings" >&2
        status=1
    fi
done
exit "$status"
