#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: a bounded
# fuzz run first, then the unit, window, end-to-end and package tests, the
# same tests again under the sanitizers, and the Windows tests. The options
# are given each time, so a run of scripts/run.sh in the same build folder
# cannot turn tests off. A run that finds no test fails. Each stage says how
# long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

parallel="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

stage() {
    local name="$1" start="$SECONDS"
    shift
    "$@"
    echo "== $name took $((SECONDS - start)) s"
}

normal_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=ON -DTULLOR_BUILD_BENCH=ON
    cmake --build build
}

normal_tests() {
    ctest --test-dir build --output-on-failure --no-tests=error --parallel "$parallel"
}

# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer over the
# same tests, a finding failing its test; no benchmarks (such a build makes
# no package either).
sanitizer_tests() {
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DBUILD_TESTING=ON -DTULLOR_BUILD_BENCH=OFF -DTULLOR_SANITIZE=ON
    cmake --build build-sanitize
    ctest --test-dir build-sanitize --output-on-failure --no-tests=error --parallel "$parallel"
}

stage "installing" scripts/deps.sh test
stage "the build" normal_build
stage "fuzzing" scripts/fuzz.sh 70
stage "the tests" normal_tests
stage "the tests under the sanitizers" sanitizer_tests
stage "the Windows tests" scripts/test-windows.sh
