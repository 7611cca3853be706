#!/usr/bin/env python3
"""The system calls one small-file `fix` costs, counted with strace over a
folder of two files and one of four, the difference halved, so that the
process's start and end (and its one line of totals) do not count: a
budget, so that the count cannot creep back. Skipped (status 77) where
strace is missing or cannot trace.

Usage: save_calls.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# What a save of a small file costs today (29, with the checks of every save
# promise; its line of the report is written with the others); the target is
# 25. The folder is named relative to the working folder: each part of a
# path costs a look for symlinks.
BUDGET = 29
LINE = b"1        Jmith, Sohn       123" + b" " * 50 + b"\r\n"


def calls(program, folder, count):
    folder.mkdir()
    for n in range(count):
        (folder / f"{n}.dat").write_bytes(LINE * 25)
    # Written a while before they are read, as most files are: the times
    # tell, and no byte is read twice.
    time.sleep(0.1)
    summary = folder.parent / f"{folder.name}.strace"
    # A state folder of its own that holds no program folder yet, as for a
    # user who never saved in place: where it has one, the copy's two names
    # there are looked up too.
    environment = {**os.environ, "XDG_STATE_HOME": str(folder.parent / "state")}
    subprocess.run(["strace", "-f", "-c", "-o", str(summary), program, "fix", folder.name],
                   cwd=folder.parent, check=True, stdout=subprocess.DEVNULL, env=environment)
    for row in summary.read_text().splitlines():
        fields = row.split()
        if fields and fields[-1] == "total":
            return int(fields[3])
    sys.exit(f"no total in {summary}")


def per_file(program, root):
    two = calls(program, root / "two", 2)
    four = calls(program, root / "four", 4)
    return (four - two) / 2


def main():
    if shutil.which("strace") is None:
        print("strace is missing")
        return 77
    program = str(Path(sys.argv[1]).resolve())
    # The fewest of a few tries: a mount made elsewhere meanwhile has the
    # mount table read again, which is no cost of the save.
    taken = []
    for attempt in range(3):
        with tempfile.TemporaryDirectory() as root:
            try:
                taken.append(per_file(program, Path(root)))
            except subprocess.CalledProcessError:
                print("strace cannot trace here")
                return 77
    fewest = min(taken)
    print(f"{fewest:.1f} system calls a small file (budget {BUDGET})")
    return 0 if fewest <= BUDGET else 1


if __name__ == "__main__":
    sys.exit(main())
