#!/usr/bin/env bash
# Builds the Windows side and runs its tests under Wine, in the build
# folder's own Wine prefix (see cmake/wine-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh windows
scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure --no-tests=error --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
