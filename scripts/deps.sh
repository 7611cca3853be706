#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing.
# Usage: scripts/deps.sh [run|package|windows|test|bench]
#   run      build and start the program (the default)
#   package  that, and build the .deb with cpack (dpkg-shlibdeps, file)
#   windows  the Windows cross build, its .zip and installer (NSIS), and its
#            tests under Wine on a virtual display (Wine's own fonts, Xvfb,
#            xdotool; ImageMagick for the screenshot)
#   test     all of these: build and run every test, the package's checks,
#            the screen-reader check (D-Bus and the accessibility bus) and
#            the Windows tests too
#   bench    build and run the benchmarks: the system-call count (strace),
#            the window's on a virtual display, and the profilers
set -euo pipefail

task="${1:-run}"
run_set=(cmake ninja-build g++ qt6-base-dev libxcb1-dev qt6-wayland fonts-liberation2)
package_set=(dpkg-dev file)
test_set=(git libgtest-dev xvfb xauth xdotool x11-utils python3 clang libclang-rt-14-dev e2fsprogs
          xfsprogs dosfstools lintian devscripts appstream desktop-file-utils shared-mime-info
          libglib2.0-bin python3-pyatspi at-spi2-core dbus)
windows_set=(g++-mingw-w64-x86-64-posix wine64 wine fonts-wine googletest nsis xvfb xauth xdotool
             python3 python3-pefile imagemagick)
bench_set=(strace linux-perf valgrind xvfb xauth python3)
case "$task" in
    run) packages=("${run_set[@]}") ;;
    package) packages=("${run_set[@]}" "${package_set[@]}") ;;
    windows) packages=(cmake ninja-build "${windows_set[@]}") ;;
    test) packages=("${run_set[@]}" "${package_set[@]}" "${test_set[@]}" "${windows_set[@]}") ;;
    bench) packages=("${run_set[@]}" "${bench_set[@]}") ;;
    *) echo "usage: scripts/deps.sh [run|package|windows|test|bench]" >&2; exit 2 ;;
esac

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
