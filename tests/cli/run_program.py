#!/usr/bin/env python3
"""The built program's command line over real files, with no display: for
each command line, what it prints on standard output and standard error,
its exit status, and every file's bytes afterwards. Then the duplicate
question and Ctrl-C on a real terminal (a pseudo-terminal).

Usage: run_program.py PROGRAM
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def line(number, name, tag="123"):
    """An 80-byte data line: number, name from column 10, tag in columns 28-30."""
    return f"{number:<9}{name:<18}{tag}".ljust(80).encode("latin-1")


SMITH, SMITH_FIXED = line(1, "Jmith, Sohn"), line(1, "Smith, John")
TAM = line(2, "Tmith, Tam")
BROKEN = line(3, "Smith John")
ESCAPED = line(4, "X\x1b[2J, Eve")
SHORT = b"short"

FILES = {
    "a.dat": SMITH + b"\n" + line(0, "Jmith, Sohn", " AB") + b"\n" + SHORT,
    "b.dat": BROKEN + b"\r\n",
    "c.dat": TAM + b"\r\n",
    "notes.txt": SMITH + b"\n",
}
A_FIXED = SMITH_FIXED + b"\r\n" + line(0, "Jmith, Sohn", " AB") + b"\r\n" + SHORT + b"\r\n"


def shown(data):
    return data.decode("latin-1")


def visible(data):
    return shown(data).replace("\x1b", "^[")


USAGE = "Try 'tullor-names --help' for more information.\n"

# (arguments, exit status, standard output (or a check of it), standard
# error, files changed)
CASES = [
    (["--help"], 0, lambda text: text.startswith("Usage: tullor-names [FILE | FOLDER]\n"), "", {}),
    (["--version"], 0,
     "tullor-names (Tullor Names Utility) 1.0.0\n"
     "Copyright (C) 2026 Tullor Names developers. All rights reserved.\n", "", {}),
    (["fix", "a.dat"], 0, "a.dat: 3 lines read, 1 name corrected\n", "", {"a.dat": A_FIXED}),
    (["fix", "--auto-fix", "c.dat", "a.dat"], 0,
     "c.dat: 1 line read, 1 name corrected\na.dat: 3 lines read, 1 name corrected\n", "",
     {"a.dat": A_FIXED, "c.dat": line(2, "Smith, Sam") + b"\r\n"}),
    # A folder stands for its data files in list order; the first failure
    # ends the run, with the files before it fixed.
    (["fix", "."], 1, "./a.dat: 3 lines read, 1 name corrected\n",
     "tullor-names: ./b.dat:1: no comma after the last name\n", {"a.dat": A_FIXED}),
    (["fix", "--keep-going", "--auto-encrypt", ".", "missing.dat"], 1,
     "./a.dat: 3 lines read, 1 name corrected\n./c.dat: 1 line read, 1 name corrected\n",
     "tullor-names: ./b.dat:1: no comma after the last name\n"
     "tullor-names: missing.dat: Cannot open \"missing.dat\": No such file or directory\n",
     {"a.dat": A_FIXED, "c.dat": line(2, "Umith, Uam") + b"\r\n"}),
    (["fix", "--dry-run", "--auto-fix", "c.dat", "a.dat"], 0,
     f"c.dat:1: before: {shown(TAM)}\nc.dat:1: after:  {shown(line(2, 'Smith, Sam'))}\n"
     "c.dat: 1 line read, 1 name to correct\n"
     f"a.dat:1: before: {shown(SMITH)}\na.dat:1: after:  {shown(SMITH_FIXED)}\n"
     "a.dat: 3 lines read, 1 name to correct\n", "", {}),
    # Nothing read from a file reaches the terminal raw.
    (["fix", "--dry-run", "odd/e\x1b.dat"], 0,
     f"odd/e^[.dat:1: before: {visible(ESCAPED)}\n"
     f"odd/e^[.dat:1: after:  {visible(line(4, 'E' + chr(27) + '[2J, Xve'))}\n"
     "odd/e^[.dat: 1 line read, 1 name to correct\n", "", {}),
    (["fix", "--prompt", "c.dat"], 2, "", "tullor-names: --prompt needs a terminal to ask on\n" + USAGE, {}),
    (["fix", "--auto-fix", "--auto-encrypt", "a.dat"], 2, "",
     "tullor-names: --auto-encrypt, --auto-fix and --prompt exclude each other\n" + USAGE, {}),
    (["fix"], 2, "", "tullor-names: fix: no data file or folder given\n" + USAGE, {}),
    (["a.dat", "c.dat"], 2, "", "tullor-names: the window opens one FILE or FOLDER at most\n" + USAGE, {}),
    (["--frobnicate"], 2, "", "tullor-names: unrecognized option '--frobnicate'\n" + USAGE, {}),
]


def make_folder(root):
    for name, data in FILES.items():
        (root / name).write_bytes(data)
    (root / "odd").mkdir()
    (root / "odd" / "e\x1b.dat").write_bytes(ESCAPED + b"\r\n")
    return snapshot(root)


def snapshot(root):
    return {str(path.relative_to(root)): path.read_bytes()
            for path in root.rglob("*") if path.is_file()}


def environment():
    return {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def run_table(program):
    failures = []
    for arguments, status, out, err, changed in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            before = make_folder(root)
            done = subprocess.run([program, *arguments], cwd=root, env=environment(),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
            after = snapshot(root)
            expected = {**before, **changed}
            got = (done.returncode, done.stdout.decode(), done.stderr.decode())
            out_ok = out(got[1]) if callable(out) else got[1] == out
            if not out_ok or got[0] != status or got[2] != err or after != expected:
                failures.append(f"{arguments}: got status {got[0]}\n--- stdout\n{got[1]}"
                                f"--- stderr\n{got[2]}--- expected status {status}\n{out}{err}"
                                f"--- files differ: {sorted(k for k in expected if after.get(k) != expected[k])}")
    return failures


def read_until(fd, text, seconds=10):
    seen = b""
    deadline = time.monotonic() + seconds
    while text.encode() not in seen:
        if time.monotonic() > deadline:
            raise AssertionError(f"no {text!r} in {seen!r}")
        if select.select([fd], [], [], 0.2)[0]:
            seen += os.read(fd, 4096)
    return seen


def on_terminal(program, root, arguments, answer=None, stop=None):
    """Runs the program with a pseudo-terminal as its input and error, answers
    the first duplicate question or sends `stop` while it is asked."""
    controller, terminal = pty.openpty()
    running = subprocess.Popen([program, *arguments], cwd=root, env=environment(),
                               stdin=terminal, stdout=subprocess.PIPE, stderr=terminal)
    os.close(terminal)
    try:
        read_until(controller, "New: ")
        if stop is not None:
            running.send_signal(stop)
        else:
            os.write(controller, answer.encode() + b"\n")
        out, _ = running.communicate(timeout=10)
    finally:
        running.kill()
        os.close(controller)
    return running.returncode, out.decode()


def run_terminal(program):
    failures = []
    # (what, answer or signal, exit status, standard output, c.dat afterwards)
    cases = [
        ("a typed reply", "S", None, 0,
         "a.dat: 3 lines read, 1 name corrected\nc.dat: 1 line read, 1 name corrected\n",
         line(2, "Smith, Sam") + b"\r\n"),
        ("Ctrl-C while asked", None, signal.SIGINT, -signal.SIGINT,
         "a.dat: 3 lines read, 1 name corrected\n", FILES["c.dat"]),
        ("termination while asked", None, signal.SIGTERM, -signal.SIGTERM,
         "a.dat: 3 lines read, 1 name corrected\n", FILES["c.dat"]),
    ]
    for what, answer, stop, status, out, c_after in cases:
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            make_folder(root)
            got = on_terminal(program, root, ["fix", "--prompt", "a.dat", "c.dat"], answer, stop)
            files = ((root / "a.dat").read_bytes(), (root / "c.dat").read_bytes())
            if got != (status, out) or files != (A_FIXED, c_after):
                failures.append(f"{what}: got {got}, files {files}; expected {status}, {out!r}")
    return failures


def main():
    program = os.path.abspath(sys.argv[1])
    failures = run_table(program) + run_terminal(program)
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(CASES) + 3} command lines, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
