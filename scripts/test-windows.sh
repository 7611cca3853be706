#!/usr/bin/env bash
# Installs what is missing, builds the Windows side and runs its tests under
# Wine, in the build folder's own Wine prefix (see cmake/wine-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh
# Booted before ctest, whose discovery of the test cases would do it first.
cmake/wine-run.sh build-windows/wine-prefix --start
ctest --test-dir build-windows --output-on-failure --no-tests=error \
    --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
