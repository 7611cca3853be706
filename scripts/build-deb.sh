#!/usr/bin/env bash
# Installs what is missing and builds the Debian package into build-deb/
# (a Release build without the tests, stripped by cpack):
#   build-deb/tullor-names_<version>_amd64.deb
# Built twice from the same commit, anywhere, it is the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/source-date.sh

scripts/deps.sh package
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTULLOR_BUILD_BENCH=OFF
cmake --build build-deb
(cd build-deb && cpack -G DEB)
