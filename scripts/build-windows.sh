#!/usr/bin/env bash
# Cross-builds for 64-bit Windows into build-windows/ (MinGW-w64, static
# programs): the core, tullor-names.exe at the top of build-windows/, the
# console program src/cli/tullor-names-cli.exe and the test programs, then
# with cpack the .zip and the installer (both programs in each), at the top.
# scripts/test-windows.sh runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-windows
(cd build-windows && cpack)
