#!/usr/bin/env python3
"""The window's figures from the real window on a virtual X display.

Usage: window_bench.py [--processes N] WINDOW_BENCH [SCENARIO...]

WINDOW_BENCH is build/bench/ui/window_bench; the scenarios are "open",
"endings", "batch" and "list" (all four unless named). Each runs under an
X server of its own (xvfb-run, scripts/deps.sh bench). "open" and "endings"
measure the first screen and the memory once a process, so they run in N
processes (3 unless told) and the median and range over them is given,
with the load before each; "open" also takes "Go!" and the core pass in
turns within each process, "batch" "Fix Selected" and the core pass over
10 000 files of 10 KB.
"""
import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys

FIRST_SCREEN = re.compile(r"first screen painted after ([0-9.]+) s")
MEMORY = re.compile(r"= ([0-9.]+)x the file")


def run(bench, scenario):
    """The output of one run of `scenario` on a display of its own."""
    result = subprocess.run(
        ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -dpi 96 -nolisten tcp",
         bench, scenario], capture_output=True, text=True, check=False)
    sys.stdout.write(result.stdout)
    if result.returncode != 0:
        sys.exit(f"{scenario} failed ({result.returncode}): {result.stderr}")
    if "on the xcb platform" not in result.stdout:
        sys.exit(f"{scenario} did not run on the X display: {result.stdout}")
    return result.stdout


def spread(values, unit):
    return (f"median {statistics.median(values):.3f}{unit} "
            f"({min(values):.3f}-{max(values):.3f}, {len(values)} processes)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--processes", type=int, default=3)
    parser.add_argument("bench")
    parser.add_argument("scenarios", nargs="*", default=["open", "endings", "batch", "list"])
    options = parser.parse_args()
    if not shutil.which("xvfb-run"):
        sys.exit("xvfb-run is missing: scripts/deps.sh bench")
    bench = os.path.abspath(options.bench)
    print(f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
          f"{os.cpu_count()} processors")
    for scenario in options.scenarios:
        once_a_process = scenario in ("open", "endings")
        screens, memories, loads = [], [], []
        for _ in range(options.processes if once_a_process else 1):
            loads.append(os.getloadavg()[0])
            output = run(bench, scenario)
            screens += [float(found) for found in FIRST_SCREEN.findall(output)]
            memories += [float(found) for found in MEMORY.findall(output)]
        if screens:
            print(f"{scenario}: first screen {spread(screens, ' s')}; memory gained "
                  f"{spread(memories, 'x')} the file; load {min(loads):.2f}-{max(loads):.2f}")


if __name__ == "__main__":
    main()
