#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: a bounded
# fuzz run first, then the unit, window, end-to-end and package tests. The
# options are given each time, so a run of scripts/run.sh in the same build
# folder cannot turn tests off. A run that finds no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/source-date.sh

scripts/deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON -DTULLOR_BUILD_BENCH=ON
cmake --build build
scripts/fuzz.sh 60
ctest --test-dir build --output-on-failure --no-tests=error \
    --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
scripts/test-windows.sh
