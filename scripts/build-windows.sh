#!/usr/bin/env bash
# Installs what is missing, then cross-builds for 64-bit Windows into
# build-windows/ (MinGW-w64, static programs): the core, tullor-names.exe at
# the top of build-windows/, the console program src/cli/tullor-names-cli.exe
# and the test programs, then with cpack the .zip and the installer (both
# programs in each), at the top.
# scripts/test-windows.sh runs the tests. Built twice from the same commit,
# the programs, the .zip and the installer are the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/source-date.sh

scripts/deps.sh windows

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-windows
(cd build-windows && cpack)
