#!/usr/bin/env python3
"""Two builds of the last commit, from two clones in folders of different
names and lengths (so different build paths and file times) and with no
SOURCE_DATE_EPOCH given, make the same bytes: the Debian package (built by
scripts/build-deb.sh), or the Windows .zip, installer and programs. Neither
build prints a compiler warning. Uncommitted changes are not in the clones.

Usage: check_reproducible.py SOURCE_FOLDER deb|windows
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77
WINDOWS_BUILD = ('source scripts/source-date.sh && '
                 'cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake '
                 '-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF && '
                 'cmake --build build-windows && cd build-windows && cpack')
# (the build's command, the files it makes, relative to the clone; the
# programs as cpack staged them, stripped, for the .zip)
BUILDS = {
    "deb": (["scripts/build-deb.sh"], ["build-deb/*.deb"]),
    "windows": (["bash", "-c", WINDOWS_BUILD],
                ["build-windows/*.zip", "build-windows/*-win64.exe",
                 "build-windows/_CPack_Packages/*/ZIP/*/*.exe"]),
}
WARNING = re.compile(r"\bwarning:", re.IGNORECASE)


class Failure(Exception):
    pass


def environment():
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    return env


def build(source, folder, kind):
    command, outputs = BUILDS[kind]
    subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(source), str(folder)],
                   check=True)
    done = subprocess.run(command, cwd=folder, env=environment(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=900)
    if done.returncode != 0:
        raise Failure(f"the build in {folder} ended with status {done.returncode}:\n{done.stdout}")
    warnings = [row for row in done.stdout.splitlines() if WARNING.search(row)]
    if warnings:
        raise Failure(f"the build in {folder} warns:\n" + "\n".join(warnings))
    made = {}
    for pattern in outputs:
        found = sorted(folder.glob(pattern))
        if not found:
            raise Failure(f"the build in {folder} made no {pattern}")
        made.update({path.relative_to(folder): path.read_bytes() for path in found})
    return made


def main(arguments):
    if len(arguments) != 2 or arguments[1] not in BUILDS:
        print(__doc__, file=sys.stderr)
        return 2
    source, kind = Path(arguments[0]), arguments[1]
    if shutil.which("git") is None or not (source / ".git").exists():
        print(f"skipped: {source} is not a git clone")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="tullor-twice-") as scratch:
        try:
            first = build(source, Path(scratch, "a"), kind)
            second = build(source, Path(scratch, "second-build-elsewhere"), kind)
        except Failure as failure:
            print(f"FAILED: {failure}")
            return 1
    differing = [str(name) for name in first if first[name] != second.get(name)]
    if differing:
        print("FAILED: two builds of one commit differ in " + ", ".join(differing))
        return 1
    print(f"ok: built twice, no warning, the same bytes: {', '.join(map(str, sorted(first)))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
