#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. The tests are
# left out of this build, so it needs nothing the tests need.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DTULLOR_BUILD_BENCH=OFF
cmake --build build --target tullor-names
exec build/src/app/tullor-names "$@"
