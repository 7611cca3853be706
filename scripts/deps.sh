#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# that are missing. Usage: scripts/deps.sh [run|test|windows]
set -euo pipefail

packages=(cmake ninja-build g++ qt6-base-dev fonts-liberation2)
if [[ "${1:-run}" == test ]]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool python3 clang libclang-rt-14-dev)
fi
# The Windows cross build and its tests under Wine (scripts/test-windows.sh).
if [[ "${1:-run}" == test || "${1:-run}" == windows ]]; then
    packages+=(g++-mingw-w64-x86-64-posix wine64 wine googletest)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ "$(id -u)" -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
