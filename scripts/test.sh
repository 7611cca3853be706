#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: a bounded
# fuzz run first, then the unit, window and end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULLOR_BUILD_BENCH=ON
cmake --build build --parallel
scripts/fuzz.sh 60
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
scripts/test-windows.sh
