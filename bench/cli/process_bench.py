#!/usr/bin/env python3
"""`tullor-names fix` over a realistic 100 MB data file as a whole process,
against a plain safe copy of the same file as one (read it, write a
temporary file, fsync, rename), taken in turns; medians of wall-clock, user
and system time.

Usage: process_bench.py [--runs N] [--wine PREFIX EXE] TOOL PROGRAM

TOOL is build/bench/cli/process_bench_tool, PROGRAM the Linux program. With
--wine, the Windows console program EXE also runs in turns, under Wine in
the prefix PREFIX, and is compared with the Linux program. It is started by
Wine itself, as a user would start it, not through cmake/wine-run.sh, whose
shell and output filters cost about 0.03 s a run; that script only starts
the prefix's server first, so that no run pays for it, and the program gets
the same Wine and settings as the tests give it. EXE runs stripped of its
debugging data, as it ships: Wine maps a MinGW program's debugging sections
with the rest, about 0.015 s of every start. Files go to a fresh folder
under TULLOR_BENCH_DIR (default the system's temporary folder), removed at
the end.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

WINE_RUN = Path(__file__).resolve().parents[2] / "cmake" / "wine-run.sh"
# As wine-run.sh finds Wine and sets it up.
WINE = next((w for w in ("wine64", "/usr/lib/wine/wine64", "wine") if shutil.which(w)), "wine")


def shipped(exe, folder):
    """EXE as the packages carry it, stripped, in `folder`."""
    strip = shutil.which("x86_64-w64-mingw32-strip")
    if not strip:
        sys.exit("x86_64-w64-mingw32-strip is missing (scripts/deps.sh windows)")
    stripped = folder / Path(exe).name
    subprocess.run([strip, "-o", str(stripped), exe], check=True)
    return str(stripped)


def timed(command, cwd, env=None):
    """Wall-clock, user and system seconds of one run of `command`."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command} failed: status {status}")
    return wall, usage.ru_utime, usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--wine", nargs=2, metavar=("PREFIX", "EXE"))
    parser.add_argument("tool")
    parser.add_argument("program")
    options = parser.parse_args()
    tool, program = os.path.abspath(options.tool), os.path.abspath(options.program)

    folder = Path(tempfile.mkdtemp(prefix="tullor-process-bench-",
                                   dir=os.environ.get("TULLOR_BENCH_DIR")))
    try:
        subprocess.run([tool, "generate", str(folder / "fix.dat")], check=True)
        size = (folder / "fix.dat").stat().st_size
        contenders = {
            "plain safe copy": ([tool, "safe-copy", "copy.dat"], "copy.dat", None),
            "tullor-names fix": ([program, "fix", "fix.dat"], "fix.dat", None),
        }
        if options.wine:
            prefix, exe = (os.path.abspath(path) for path in options.wine)
            exe = shipped(exe, folder)
            subprocess.run([str(WINE_RUN), prefix, "--start"], check=True)
            wine_env = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all",
                        "WINEDLLOVERRIDES": "mscoree,mshtml="}
            contenders["tullor-names-cli.exe fix (Wine)"] = (
                [WINE, exe, "fix", "wine.dat"], "wine.dat", wine_env)
        for _, name, _ in contenders.values():
            if name != "fix.dat":
                shutil.copyfile(folder / "fix.dat", folder / name)
        print(f"{size / 1e6:.1f} MB data file in {folder}, {options.runs} runs each, in turns")
        # One warm-up each, so that every measured run finds the file cached.
        for command, _, env in contenders.values():
            timed(command, folder, env)
        times = {what: [] for what in contenders}
        for _ in range(options.runs):
            for what, (command, _, env) in contenders.items():
                times[what].append(timed(command, folder, env))
        medians = {}
        for what, runs in times.items():
            walls, users, systems = zip(*runs)
            medians[what] = [statistics.median(column) for column in (walls, users, systems)]
            print(f"{what:34} wall {medians[what][0]:.3f} s (min {min(walls):.3f}, "
                  f"max {max(walls):.3f}), user {medians[what][1]:.3f} s, "
                  f"system {medians[what][2]:.3f} s")
        fix, copy = medians["tullor-names fix"], medians["plain safe copy"]
        print(f"fix / plain safe copy, wall: {fix[0] / copy[0]:.2f}x (target <= 1.1x); "
              f"user time per 100 MB: {fix[1] * 1e8 / size:.3f} s (target < 0.04 s)")
        if options.wine:
            wine = medians["tullor-names-cli.exe fix (Wine)"]
            print(f"Wine / Linux program, wall: {wine[0] / fix[0]:.2f}x (target <= 1.4x)")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
