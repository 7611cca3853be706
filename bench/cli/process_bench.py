#!/usr/bin/env python3
"""`tullor-names fix` as a whole process against a plain safe copy as one,
taken in turns: over the realistic 100 MB data file, and over many small
data files of 2 KB (a folder given to both), with the system calls each
costs per small file.

Usage: process_bench.py [--rounds N] [--cold] [--small COUNT]
                        [--wine PREFIX EXE] TOOL PROGRAM

TOOL is build/bench/cli/process_bench_tool, PROGRAM the Linux program. The
plain safe copy does what a save must and nothing more: read the file,
write a temporary file, sync it, rename it over the file, sync the folder.

Every round runs each contender once, the order turned by one each round.
Before every run its file (or folder) is put back as generated, everything
is synced and the file read through once, so that each starts with its file
cached and nothing left to write; with --cold the file's pages are dropped
from the cache instead. What is reported for each pair is the median and
the range of the ratios taken round by round, and the load average over
the rounds: a figure means little when the load is above about 0.5.

With --wine, the Windows console program EXE also runs in the turns over
the large file, under Wine in the prefix PREFIX, and is compared with the
Linux program. It is started by Wine itself, as a user would start it, not
through cmake/wine-run.sh, whose shell and output filters cost about 0.03 s
a run; that script only starts the prefix's server first, so that no run
pays for it. EXE runs stripped of its debugging data, as it ships: Wine
maps a MinGW program's debugging sections with the rest, about 0.015 s of
every start.

The system calls per small file are counted with strace (scripts/deps.sh
bench) over folders of COUNT/40 and COUNT/20 files (at least 1 and 2), the
difference divided by the difference, so that a process's start and end do
not count. Files
go to a fresh folder under TULLOR_BENCH_DIR (default the system's temporary
folder), removed at the end.
"""
import argparse
import datetime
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
SMALL_BYTES = 2048


def shipped(exe, folder):
    """EXE as the packages carry it, stripped, in `folder`."""
    strip = shutil.which("x86_64-w64-mingw32-strip")
    if not strip:
        sys.exit("x86_64-w64-mingw32-strip is missing (scripts/deps.sh windows)")
    stripped = folder / Path(exe).name
    subprocess.run([strip, "-o", str(stripped), exe], check=True)
    return str(stripped)


def files_of(target):
    return sorted(target.iterdir()) if target.is_dir() else [target]


def restore(source, target):
    """Puts `target` (a file or a folder of files) back as `source` is."""
    if source.is_dir():
        target.mkdir(exist_ok=True)
        for leftover in target.iterdir():
            leftover.unlink()
        for file in source.iterdir():
            shutil.copyfile(file, target / file.name)
    else:
        shutil.copyfile(source, target)


def settle(target, cold):
    """Nothing left to write, and `target`'s pages all cached, or none."""
    os.sync()
    for file in files_of(target):
        fd = os.open(file, os.O_RDONLY)
        try:
            if cold:
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            else:
                while os.read(fd, 1 << 20):
                    pass
        finally:
            os.close(fd)


class Contender:
    def __init__(self, name, command, target, env=None):
        self.name, self.command, self.target, self.env = name, command, target, env
        self.walls, self.users, self.systems = [], [], []

    def run(self, cwd):
        """Times one run; wall-clock, user and system seconds."""
        start = time.perf_counter()
        child = subprocess.Popen(self.command, cwd=cwd, env=self.env, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{self.command} failed: status {status}")
        self.walls.append(wall)
        self.users.append(usage.ru_utime)
        self.systems.append(usage.ru_stime)


def take_turns(contenders, source, folder, rounds, cold):
    """Runs every contender once a round; returns the load before each round."""
    loads = []
    for round_ in range(rounds):
        loads.append(os.getloadavg()[0])
        turned = contenders[round_ % len(contenders):] + contenders[:round_ % len(contenders)]
        for contender in turned:
            restore(source, folder / contender.target)
            settle(folder / contender.target, cold)
            contender.run(folder)
    return loads


def spread(values, digits=3):
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}-{max(values):.{digits}f})")


def ratio_line(what, a, b, target):
    """The pair's per-round ratios of wall-clock time, and of processor time
    (user and system), which waiting for the disk does not blur."""
    walls = [x / y for x, y in zip(a.walls, b.walls)]
    processor = [(au + asys) / (bu + bsys) for au, asys, bu, bsys
                 in zip(a.users, a.systems, b.users, b.systems)]
    return (f"{what}, wall, per round: median {statistics.median(walls):.2f}x "
            f"({min(walls):.2f}-{max(walls):.2f}) (target {target}); processor time "
            f"{statistics.median(processor):.2f}x ({min(processor):.2f}-{max(processor):.2f})")


def report(contenders, loads, per=None):
    """Prints each contender's times, per item when `per` is (count, unit)."""
    for contender in contenders:
        scale, digits, unit = (1, 3, "s") if per is None else (1e6 / per[0], 0, f"µs a {per[1]}")
        walls = [wall * scale for wall in contender.walls]
        print(f"  {contender.name:32} wall {spread(walls, digits)} {unit}, "
              f"user {statistics.median(contender.users):.3f} s, "
              f"system {statistics.median(contender.systems):.3f} s")
    print(f"  load average over the rounds: {min(loads):.2f}-{max(loads):.2f}")


def strace_counts(command, cwd):
    """System calls of one run of `command`, by name, children included."""
    out = Path(cwd) / "strace.txt"
    subprocess.run(["strace", "-f", "-c", "-o", str(out), *command], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)
    counts = {}
    for row in out.read_text().splitlines():
        fields = row.split()
        if len(fields) >= 5 and fields[3].isdigit() and fields[-1] != "total":
            counts[fields[-1]] = int(fields[3])
    out.unlink()
    return counts


def calls_per_file(contender_command, source, folder, count):
    """System calls per small file: (total, {name: calls}), start-up left out."""
    taken = []
    for files in (max(count // 40, 1), max(count // 20, 2)):
        subset = folder / f"strace-{files}"
        subset.mkdir()
        for file in sorted(source.iterdir())[:files]:
            shutil.copyfile(file, subset / file.name)
        taken.append((files, strace_counts(contender_command(subset.name), folder)))
        shutil.rmtree(subset)
    (few, fewer_counts), (many, more_counts) = taken
    per_file = {name: (more_counts.get(name, 0) - fewer_counts.get(name, 0)) / (many - few)
                for name in set(fewer_counts) | set(more_counts)}
    per_file = {name: calls for name, calls in per_file.items() if calls >= 0.05}
    return sum(per_file.values()), per_file


def large_file(options, tool, program, folder):
    source = folder / "source.dat"
    subprocess.run([tool, "generate", str(source)], check=True)
    size = source.stat().st_size
    contenders = [Contender("plain safe copy", [tool, "safe-copy", "copy.dat"], "copy.dat"),
                  Contender("tullor-names fix", [program, "fix", "fix.dat"], "fix.dat")]
    if options.wine:
        prefix, exe = (os.path.abspath(path) for path in options.wine)
        exe = shipped(exe, folder)
        subprocess.run([str(WINE_RUN), prefix, "--start"], check=True)
        wine_env = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml="}
        contenders.append(Contender("tullor-names-cli.exe fix (Wine)",
                                    [WINE, exe, "fix", "wine.dat"], "wine.dat", wine_env))
    print(f"{size / 1e6:.1f} MB data file, {options.rounds} rounds in turns")
    loads = take_turns(contenders, source, folder, options.rounds, options.cold)
    report(contenders, loads)
    copy, fix = contenders[0], contenders[1]
    print("  " + ratio_line("fix / plain safe copy", fix, copy, "<= 1.1x"))
    print(f"  fix's user time per 100 MB: {statistics.median(fix.users) * 1e8 / size:.3f} s "
          f"(target <= 0.02 s)")
    if options.wine:
        print("  " + ratio_line("Wine / Linux program", contenders[2], fix, "<= 1.4x"))


def small_files(options, tool, program, folder):
    source = folder / "small-source"
    source.mkdir()
    subprocess.run([tool, "generate-small", str(source), str(options.small), str(SMALL_BYTES)],
                   check=True)
    contenders = [
        Contender("plain safe copy of each", [tool, "safe-copy-folder", "copy"], "copy"),
        Contender("tullor-names fix", [program, "fix", "fix"], "fix")]
    print(f"{options.small} data files of {SMALL_BYTES} bytes, {options.rounds} rounds in turns")
    loads = take_turns(contenders, source, folder, options.rounds, options.cold)
    report(contenders, loads, per=(options.small, "file"))
    print("  " + ratio_line("fix / plain safe copy of each", contenders[1], contenders[0],
                            "<= 1.1x"))
    if not shutil.which("strace"):
        print("  (strace is missing: scripts/deps.sh bench)")
        return
    commands = {"plain safe copy of each": (lambda name: [tool, "safe-copy-folder", name], ""),
                "tullor-names fix": (lambda name: [program, "fix", name], " (target <= 25)")}
    for what, (command, target) in commands.items():
        total, per_file = calls_per_file(command, source, folder, options.small)
        listed = ", ".join(f"{calls:g} {name}" for name, calls in
                           sorted(per_file.items(), key=lambda item: (-item[1], item[0])))
        print(f"  system calls a file, {what}: {total:.1f}{target}: {listed}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cold", action="store_true",
                        help="drop each file's pages from the cache before a run")
    parser.add_argument("--small", type=int, default=10000, metavar="COUNT",
                        help="how many small files (0: none)")
    parser.add_argument("--wine", nargs=2, metavar=("PREFIX", "EXE"))
    parser.add_argument("tool")
    parser.add_argument("program")
    options = parser.parse_args()
    tool, program = os.path.abspath(options.tool), os.path.abspath(options.program)

    folder = Path(tempfile.mkdtemp(prefix="tullor-process-bench-",
                                   dir=os.environ.get("TULLOR_BENCH_DIR")))
    print(f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
          f"{os.cpu_count()} processors, files in {folder}, cache "
          f"{'dropped' if options.cold else 'filled'} before each run")
    try:
        large_file(options, tool, program, folder)
        if options.small > 0:
            small_files(options, tool, program, folder)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
