#!/usr/bin/env python3
"""The built program's command line over real files, with no display: for
each command line, what it prints on standard output and standard error,
its exit status, and every file's bytes afterwards. Then the duplicate
question and Ctrl-C on a real terminal (a pseudo-terminal).

Usage: run_program.py [--runner PREFIX] [--holder HOLD_FILE] PROGRAM

PREFIX, commas between its words, runs the program: the Wine wrapper for a
Windows program (one whose name ends in ".exe"). The table then expects what
Windows gives: the console program's name, "\\" after a folder, the listing
sorted ignoring case, the system's messages. HOLD_FILE, a Windows program
run the same way, holds a file open as another program would.
"""
import argparse
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
from pathlib import Path


def line(number, name, tag="123"):
    """An 80-byte data line: number, name from column 10, tag in columns 28-30."""
    return f"{number:<9}{name:<18}{tag}".ljust(80).encode("latin-1")


def far_name(last, first):
    """257 bytes: its first name in column 256, after a comma in column 255."""
    data = bytearray(b"123456789" + last + b"m" * 247)
    data[27:30] = b"042"
    data[254:256] = b"," + first
    return bytes(data)


SMITH, SMITH_FIXED = line(1, "Jmith, Sohn"), line(1, "Smith, John")
TAM = line(2, "Tmith, Tam")
BROKEN = line(3, "Smith John")
ESCAPED = line(4, "X\x1b[2J, Eve")
SHORT = b"short"
# A PNG's signature and the start of its first chunk, then a name line: the
# NUL bytes say binary.
PNG = b"\x89PNG\r\n\x1a\n\x00\x00\x00\r" + SMITH + b"\n"

FILES = {
    "a.dat": SMITH + b"\n" + line(0, "Jmith, Sohn", " AB") + b"\n" + SHORT,
    "b.dat": BROKEN + b"\r\n",
    "c.dat": TAM + b"\r\n",
    "notes.txt": SMITH + b"\n",
    "photo.png": PNG,
}
A_FIXED = SMITH_FIXED + b"\r\n" + line(0, "Jmith, Sohn", " AB") + b"\r\n" + SHORT + b"\r\n"


def shown(data):
    return data.decode("latin-1")


def visible(data):
    return shown(data).replace("\x1b", "^[")


NAMES = ["Müller.dat", "b.dat", "日本.dat"]


def platform_bits(windows):
    name = "tullor-names-cli" if windows else "tullor-names"
    return {
        "windows": windows,
        "name": name,
        "usage": f"Try '{name} --help' for more information.\n",
        "help": f"Usage: {name} fix " if windows else "Usage: tullor-names [FILE | FOLDER]\n",
        "sep": "\\" if windows else "/",
        # Wine's text for error 2; Windows says "The system cannot find the
        # file specified."
        "not_found": "File not found. (error 2)" if windows else "No such file or directory",
        # Ordinal ignoring case on Windows, bytes on Linux.
        "order": ["b.dat", "Müller.dat", "日本.dat"] if windows else NAMES,
        # A name with a control character cannot exist on Windows.
        "odd": "odd/e.dat" if windows else "odd/e\x1b.dat",
        # Typed at the start of a line: Ctrl-Z and Enter on Windows, Ctrl-D.
        "end_of_input": b"\x1a\r" if windows else b"\x04",
    }

LEFT = "left with equal initials: see --auto-fix, --auto-encrypt, --prompt"
A_SAID = "a.dat: 3 lines read, 1 name corrected, 3 line endings made CR LF\n"


def read_only(name):
    def setup(root):
        os.chmod(root / name, 0o444)
    return setup


def written(name, data):
    def setup(root):
        (root / name).write_bytes(data)
    return setup


def folders(*names):
    def setup(root):
        for name in names:
            (root / name).mkdir()
    return setup


def held_by_another_program(name, command):
    """Starts `command` holding the file; what it returns ends the holder."""
    def setup(root):
        holder = subprocess.Popen([*command, str(root / name)], cwd=root, env=environment(),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if holder.stdout.readline().strip() != b"held":
            raise AssertionError(f"the holder could not open {name}")

        def release():
            holder.communicate(timeout=30)
        return release
    return setup


NOBODY = 65534


def readable_only_by_others(name):
    """The file root's and readable by all, the program run as another user
    (who may read it but not write it); only root can set this up."""
    def setup(root):
        os.chmod(root, 0o755)
        os.chmod(root / name, 0o644)
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
    return setup


def recovery_copy_of(name):
    def setup(root):
        # Named by the file's number; without a record beside it nothing
        # says it is another file's.
        (root / f"tullor-recovery-{os.stat(root / name).st_ino}").write_bytes(b"old")
    return setup


def earlier_files_copy_of(name):
    """A recovery copy at the file's number whose record says it was of a
    marked file, where this one carries no mark: an earlier file's."""
    def setup(root):
        number = os.stat(root / name).st_ino
        (root / f"tullor-recovery-{number}").write_bytes(b"old")
        (root / f"tullor-recovery-{number}.record").write_bytes(
            f"tullor-names recovery record\n1f {number} 0 0 1\n".encode())
        for path in (root / f"tullor-recovery-{number}", root / f"tullor-recovery-{number}.record"):
            os.chmod(path, 0o600)
    return setup


def stopped_replace(name):
    """What a save stopped within ReplaceFileW leaves: the old file under the
    backup name only."""
    def setup(root):
        os.rename(root / name, root / f"{name}.tullor-backup")
    return setup


def linked_backup(name):
    """A link planted at the backup's name of a file that is missing, leading
    to a file elsewhere: Wine shows a Linux link to Windows programs as the
    file it leads to."""
    def setup(root):
        (root / "elsewhere").mkdir()
        os.rename(root / name, root / "elsewhere" / name)
        os.symlink(root / "elsewhere" / name, root / f"{name}.tullor-backup")
    return setup


DEEP = "/".join(["d" * 120] * 2)  # a folder whose path passes 260 characters


def stopped_replace_deep(name):
    def setup(root):
        (root / DEEP).mkdir(parents=True)
        os.rename(root / name, root / DEEP / f"{name}.tullor-backup")
    return setup


def linked_backup_in_case_twin(name):
    """A link at f/NAME's backup name leading to the same name in F, a folder
    whose name differs only in case (a Linux folder can hold both)."""
    def setup(root):
        for folder in ("f", "F"):
            (root / folder).mkdir()
        os.rename(root / name, root / "F" / f"{name}.tullor-backup")
        os.symlink(root / "F" / f"{name}.tullor-backup", root / "f" / f"{name}.tullor-backup")
    return setup


def cases(bits):
    """(arguments, exit status, standard output (or a check of it), standard
    error, files changed (None: removed)[, what to set up first])"""
    name, usage, sep, odd = bits["name"], bits["usage"], bits["sep"], bits["odd"]
    shown_odd = visible(odd.encode())
    is_help = lambda text: text.startswith(bits["help"])
    c_left = f"c.dat: 1 line read, 0 names corrected; 1 {LEFT}\n"
    return [
        (["--help"], 0, is_help, "", {}),
        # --help anywhere, and the short forms.
        (["-h"], 0, is_help, "", {}),
        (["--help", "fix"], 0, is_help, "", {}),
        (["fix", "a.dat", "--help"], 0, is_help, "", {}),
        (["--version"], 0,
         f"{name} (Tullor Names Utility) 1.0.0\n"
         "Copyright (C) 2026 Tullor Names developers.\nLicense: MIT\n", "", {}),
        (["-V"], 0, lambda text: text.startswith(f"{name} (Tullor Names Utility) 1.0.0\n"), "", {}),
        (["fix", "a.dat"], 0, A_SAID, "", {"a.dat": A_FIXED}),
        (["fix", "--auto-fix", "c.dat", "a.dat"], 0,
         "c.dat: 1 line read, 1 name corrected\n" + A_SAID +
         "total: 2 files: 2 fixed; 2 names corrected, 3 line endings made CR LF\n", "",
         {"a.dat": A_FIXED, "c.dat": line(2, "Smith, Sam") + b"\r\n"}),
        # Names left as they are are counted, and the way to change them named.
        (["fix", "c.dat"], 0, c_left, "", {}),
        (["fix", "-q", "a.dat", "c.dat"], 0, "", "", {"a.dat": A_FIXED}),
        # A folder stands for its data files in list order; the first failure
        # ends the run, with the files before it fixed.
        (["fix", "."], 1,
         f".{sep}a.dat: 3 lines read, 1 name corrected, 3 line endings made CR LF\n"
         "total: 3 files: 1 fixed, 1 failed, 1 not reached; 1 name corrected, "
         "3 line endings made CR LF\n",
         f"{name}: .{sep}b.dat:1: no comma after the last name\n", {"a.dat": A_FIXED}),
        # The file is named once, the system's reason as it gives it.
        (["fix", "--keep-going", "--auto-encrypt", ".", "missing.dat"], 1,
         f".{sep}a.dat: 3 lines read, 1 name corrected, 3 line endings made CR LF\n"
         f".{sep}c.dat: 1 line read, 1 name corrected\n"
         "total: 4 files: 2 fixed, 2 failed; 2 names corrected, 3 line endings made CR LF\n",
         f"{name}: .{sep}b.dat:1: no comma after the last name\n"
         f"{name}: missing.dat: cannot open: {bits['not_found']}\n",
         {"a.dat": A_FIXED, "c.dat": line(2, "Umith, Uam") + b"\r\n"}),
        # A file given twice, or in a folder given too, is fixed once: a
        # second exchange would put the initials back.
        (["fix", "--keep-going", "a.dat", "."], 1,
         f"{A_SAID}.{sep}a.dat: given before, left as it is\n.{sep}{c_left}"
         f"total: 4 files: 2 fixed, 1 failed, 1 given before; 1 name corrected, "
         f"3 line endings made CR LF; 1 {LEFT}\n",
         f"{name}: .{sep}b.dat:1: no comma after the last name\n", {"a.dat": A_FIXED}),
        # Only data files: another file named (as "*" names a script) is
        # refused unless asked for; the others are still fixed.
        (["fix", "--keep-going", "notes.txt", "a.dat"], 1,
         A_SAID + "total: 2 files: 1 fixed, 1 failed; 1 name corrected, 3 line endings made CR LF\n",
         f"{name}: notes.txt: not a data file name (no .dat at the end), left as it is; "
         "--any-name fixes it anyway\n", {"a.dat": A_FIXED}),
        (["fix", "--any-name", "notes.txt"], 0,
         "notes.txt: 1 line read, 1 name corrected, 1 line ending made CR LF\n", "",
         {"notes.txt": SMITH_FIXED + b"\r\n"}),
        # Even then a file that looks binary is left alone, and fails the
        # run, unless --text; the dry run says so too. A data file is one
        # whatever it holds.
        *[(arguments, 1, "",
           f"{name}: photo.png: looks binary (a NUL byte in its first 8 KiB), left as it is; "
           "--text fixes it anyway\n", {})
          for arguments in (["fix", "--any-name", "photo.png"],
                            ["fix", "-n", "--any-name", "photo.png"])],
        (["fix", "--any-name", "photo.png", "a.dat"], 1,
         "total: 2 files: 0 fixed, 1 failed, 1 not reached; 0 names corrected\n",
         f"{name}: photo.png: looks binary (a NUL byte in its first 8 KiB), left as it is; "
         "--text fixes it anyway\n", {}),
        (["fix", "--any-name", "--text", "photo.png"], 0,
         "photo.png: 4 lines read, 1 name corrected, 3 line endings made CR LF\n", "",
         {"photo.png": b"\x89PNG\r\n\x1a\r\n\x00\x00\x00\r\n" + SMITH_FIXED + b"\r\n"}),
        (["fix", "--any-name", "zeros.dat"], 0,
         "zeros.dat: 2 lines read, 1 name corrected, 1 line ending made CR LF\n", "",
         {"zeros.dat": b"\x00\r\n" + SMITH_FIXED + b"\r\n"},
         written("zeros.dat", b"\x00\r\n" + SMITH)),
        # A folder with no data files is said; a run that found none fails.
        (["fix", "empty", "x.dat"], 1, "",
         f"{name}: no data files in empty\n{name}: no data files in x.dat\n", {},
         folders("empty", "x.dat")),
        (["fix", "empty", "c.dat"], 0, c_left, f"{name}: no data files in empty\n", {},
         folders("empty")),
        # Names beyond ASCII, given and listed, in the system's listing order.
        (["fix", "--auto-fix", "names"], 0,
         "".join(f"names{sep}{n}: 1 line read, 1 name corrected\n" for n in bits["order"]) +
         "total: 3 files: 3 fixed; 3 names corrected\n", "",
         {f"names/{n}": line(2, "Smith, Sam") + b"\r\n" for n in NAMES}),
        (["fix", "names/日本.dat", "names/Müller.dat"], 0,
         f"names/日本.dat: 1 line read, 0 names corrected; 1 {LEFT}\n"
         f"names/Müller.dat: 1 line read, 0 names corrected; 1 {LEFT}\n"
         f"total: 2 files: 2 fixed; 0 names corrected; 2 {LEFT}\n", "",
         {f"names/{n}": TAM + b"\r\n" for n in ["日本.dat", "Müller.dat"]}),
        # The dry run predicts the real run: the names, the line endings,
        # the names left, a refused save and its status.
        (["fix", "--dry-run", "--auto-fix", "c.dat", "a.dat"], 0,
         f"c.dat:1: before: {shown(TAM)}\nc.dat:1: after:  {shown(line(2, 'Smith, Sam'))}\n"
         "c.dat: 1 line read, 1 name to correct\n"
         f"a.dat:1: before: {shown(SMITH)}\na.dat:1: after:  {shown(SMITH_FIXED)}\n"
         "a.dat: 3 lines read, 1 name to correct, 3 line endings would become CR LF\n"
         "total: 2 files: 2 to fix; 2 names to correct, 3 line endings would become CR LF\n",
         "", {}),
        (["fix", "-n", "c.dat"], 0, f"c.dat: 1 line read, 0 names to correct; 1 would be {LEFT}\n",
         "", {}),
        (["fix", "-n", "a.dat"], 1, "", f"{name}: a.dat: is read-only\n", {},
         read_only("a.dat")),
        (["fix", "a.dat"], 1, "", f"{name}: a.dat: is read-only\n", {}, read_only("a.dat")),
        # Nothing read from a file reaches the terminal raw.
        (["fix", "--dry-run", odd], 0,
         f"{shown_odd}:1: before: {visible(ESCAPED)}\n"
         f"{shown_odd}:1: after:  {visible(line(4, 'E' + chr(27) + '[2J, Xve'))}\n"
         f"{shown_odd}: 1 line read, 1 name to correct\n", "", {}),
        # A first name far out in a long line, and an option that would make
        # the initials a line ending, which the dry run refuses as the run does.
        (["fix", "far.dat"], 0, "far.dat: 1 line read, 1 name corrected\n", "",
         {"far.dat": far_name(b"J", b"S") + b"\r\n"}, written("far.dat", far_name(b"S", b"J") + b"\r\n")),
        *[(["fix", *dry, "--auto-encrypt", "cr.dat"], 1, "",
           f"{name}: cr.dat:1: Auto Encrypt would put a line ending into the name\n", {},
           written("cr.dat", line(5, "\x0cmith, \x0cam") + b"\r\n")) for dry in ([], ["-n"])],
        (["fix", "--prompt", "c.dat"], 2, "",
         f"{name}: --prompt needs a terminal to ask on\n" + usage, {}),
        (["fix", "--auto-fix", "--auto-encrypt", "a.dat"], 2, "",
         f"{name}: --auto-encrypt, --auto-fix and --prompt exclude each other\n" + usage, {}),
        (["fix"], 2, "", f"{name}: fix: no data file or folder given\n" + usage, {}),
        (["a.dat", "c.dat"], 2, "",
         f"{name}: the window opens one FILE or FOLDER at most\n" + usage, {}),
        (["--frobnicate"], 2, "", f"{name}: unrecognized option '--frobnicate'\n" + usage, {}),
        # A save of the Windows build stopped within the replace (on Linux
        # too: a folder both builds save in): the real run puts the old file
        # back and says so, also where a pattern finds it by its own name,
        # as a folder run does (patterns are the shell's on Linux); the dry
        # run says it would, reads the backup and leaves the folder as it is.
        *[(["fix", "--auto-fix", given], 0,
           "c.dat: put back from c.dat.tullor-backup, where a stopped save had left it\n"
           "c.dat: 1 line read, 1 name corrected\n", "",
           {"c.dat": line(2, "Smith, Sam") + b"\r\n", "c.dat.tullor-backup": None},
           stopped_replace("c.dat"))
          for given in (("c.dat", "c*") if bits["windows"] else ("c.dat",))],
        (["fix", "-n", "--auto-fix", "c.dat"], 0,
         "c.dat: would be put back from c.dat.tullor-backup, where a stopped save left it\n"
         f"c.dat:1: before: {shown(TAM)}\nc.dat:1: after:  {shown(line(2, 'Smith, Sam'))}\n"
         "c.dat: 1 line read, 1 name to correct\n", "", {}, stopped_replace("c.dat")),
    ] + ([
        (["a.dat"], 2, "", f"{name}: a command is needed; the window is tullor-names.exe\n" + usage,
         {}),
        (["/?"], 0, is_help, "", {}),
        (["fix", "c.dat", "/?"], 0, is_help, "", {}),
        # A file another program holds: the dry run fails as the save does.
        *[(arguments, 1, "", f"{name}: c.dat: is in use by another program\n", {},
           held_by_another_program("c.dat", bits["holder"]))
          for arguments in (["fix", "-n", "c.dat"], ["fix", "c.dat"])],
        # Neither cmd nor PowerShell expands wildcards: the program does, in
        # the listing's order, and a pattern that matches nothing fails.
        (["fix", "--auto-fix", "names\\*.dat"], 0,
         "".join(f"names\\{n}: 1 line read, 1 name corrected\n" for n in bits["order"]) +
         "total: 3 files: 3 fixed; 3 names corrected\n", "",
         {f"names/{n}": line(2, "Smith, Sam") + b"\r\n" for n in NAMES}),
        # Case is ignored beyond ASCII too, as the file system ignores it.
        (["fix", "--auto-fix", "names\\MÜ*.DAT"], 0,
         "names\\Müller.dat: 1 line read, 1 name corrected\n", "",
         {"names/Müller.dat": line(2, "Smith, Sam") + b"\r\n"}),
        (["fix", "--keep-going", "?.DAT", "*.none"], 1,
         f"{A_SAID}c.dat: 1 line read, 0 names corrected; 1 {LEFT}\n"
         "total: 3 files: 2 fixed, 1 failed; 1 name corrected, 3 line endings made CR LF; "
         f"1 {LEFT}\n",
         f"{name}: *.none: no file matches the pattern\n"
         f"{name}: b.dat:1: no comma after the last name\n", {"a.dat": A_FIXED}),
        # An old file that cannot be put back fails, naming where it is.
        (["fix", "c.dat"], 1, "",
         f"{name}: c.dat: left under c.dat.tullor-backup by a stopped save, and cannot be put "
         "back\n", {}, stopped_replace("c.dat"),
         held_by_another_program("c.dat.tullor-backup", bits["holder"])),
        (["fix", "-n", "--auto-fix", "names"], 0,
         lambda out: out.startswith("names\\b.dat: would be put back from "
                                    "names\\b.dat.tullor-backup, where a stopped save left it\n")
         and out.endswith("total: 3 files: 3 to fix; 3 names to correct\n"), "", {},
         stopped_replace("names/b.dat")),
        # Named twice, in two cases, it is put back once, and the dry run
        # says so once.
        (["fix", "-n", "c.dat", "C.DAT"], 0,
         "c.dat: would be put back from c.dat.tullor-backup, where a stopped save left it\n"
         f"c.dat: 1 line read, 0 names to correct; 1 would be {LEFT}\n"
         "C.DAT: given before, left as it is\n"
         f"total: 2 files: 1 to fix, 1 given before; 0 names to correct; 1 would be {LEFT}\n",
         "", {}, stopped_replace("c.dat")),
        # A link at the backup's name is never put back: the file it leads
        # to stays where it is.
        *[(arguments, 1, "", f"{name}: c.dat: cannot open: {bits['not_found']}\n", {},
           linked_backup("c.dat")) for arguments in (["fix", "-n", "c.dat"], ["fix", "c.dat"])],
        # Also in a folder deeper than 260 characters, where Wine cannot
        # give a file's final path.
        (["fix", "--auto-fix", DEEP.replace("/", "\\") + "\\c.dat"], 0,
         lambda out: "c.dat: put back from" in out and out.endswith(": 1 line read, 1 name corrected\n"),
         "", {f"{DEEP}/c.dat": line(2, "Smith, Sam") + b"\r\n", f"{DEEP}/c.dat.tullor-backup": None},
         stopped_replace_deep("c.dat")),
        # A link into a folder named the same but for case is no backup.
        (["fix", "f\\c.dat"], 1, "", f"{name}: f\\c.dat: cannot open: {bits['not_found']}\n", {},
         linked_backup_in_case_twin("c.dat")),
        # The dry run's refusal is the real run's, said of the backup it read.
        (["fix", "-n", "c.dat"], 1,
         "c.dat: would be put back from c.dat.tullor-backup, where a stopped save left it\n",
         f'{name}: c.dat: the backup "c.dat.tullor-backup" is read-only\n', {},
         stopped_replace("c.dat"), read_only("c.dat.tullor-backup")),
        (["fix", "c.dat"], 1,
         "c.dat: put back from c.dat.tullor-backup, where a stopped save had left it\n",
         f"{name}: c.dat: is read-only\n", {"c.dat": TAM + b"\r\n", "c.dat.tullor-backup": None},
         stopped_replace("c.dat"), read_only("c.dat.tullor-backup")),
    ] if bits["windows"] else [
        # Something at the recovery copy's place blocks the dry run as it
        # blocks the save (its name comes from the file's number, which Wine
        # gives otherwise).
        *[(arguments, 1, "",
           lambda err: err.startswith(f'{name}: c.dat: "') and "recovery copy of it" in err, {},
           recovery_copy_of("c.dat")) for arguments in (["fix", "-n", "c.dat"], ["fix", "c.dat"])],
        # An earlier file's copy at its number blocks nothing, and is
        # mentioned.
        (["fix", "--auto-fix", "c.dat"], 0,
         lambda out: out.startswith("c.dat: 1 line read, 1 name corrected\nc.dat: ")
         and out.endswith(" is the recovery copy of an earlier file that had its number, not of "
                          "this one: it was left alone\n"), "",
         {"c.dat": line(2, "Smith, Sam") + b"\r\n"}, earlier_files_copy_of("c.dat")),
    ] + [
        # Readable but not writable: said as such, and why, by the dry run too.
        (arguments, 1, "", f"{name}: c.dat: cannot write: Permission denied\n", {},
         readable_only_by_others("c.dat"))
        for arguments in (["fix", "-n", "c.dat"], ["fix", "c.dat"]) if os.geteuid() == 0
    ])


def make_folder(root, bits):
    for name, data in FILES.items():
        (root / name).write_bytes(data)
    (root / "odd").mkdir()
    (root / bits["odd"]).write_bytes(ESCAPED + b"\r\n")
    (root / "names").mkdir()
    for name in NAMES:
        (root / "names" / name).write_bytes(TAM + b"\r\n")
    return snapshot(root)


def snapshot(root):
    return {path.relative_to(root).as_posix(): path.read_bytes()
            for path in root.rglob("*") if path.is_file()}


def environment():
    # A UTF-8 locale: Wine reads the arguments and the file names it is given
    # in the locale's encoding.
    return {**{k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")},
            "LC_ALL": "C.UTF-8"}


def run_table(command, bits):
    failures = []
    for arguments, status, out, err, changed, *setup in cases(bits):
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            make_folder(root, bits)
            # A step gives back what ends it, or the words to run the program under.
            undo = [step(root) for step in setup]
            prefix = [word for done in undo if isinstance(done, list) for word in done]
            before = snapshot(root)
            done = subprocess.run([*prefix, *command, *arguments], cwd=root, env=environment(),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            for release in filter(callable, undo):
                release()
            after = snapshot(root)
            expected = {k: v for k, v in {**before, **changed}.items() if v is not None}
            got = (done.returncode, done.stdout.decode(), done.stderr.decode())
            out_ok = out(got[1]) if callable(out) else got[1] == out
            err_ok = err(got[2]) if callable(err) else got[2] == err
            if not out_ok or got[0] != status or not err_ok or after != expected:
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


def wait_for_raw_mode(fd, seconds):
    """Wine's console takes the terminal out of line mode only once the
    program has started to read, which on a loaded machine can be well
    after the question is drawn; what is typed before then is lost."""
    deadline = time.monotonic() + seconds
    while termios.tcgetattr(fd)[3] & termios.ICANON:
        if time.monotonic() > deadline:
            raise AssertionError("the console never read from the terminal")
        time.sleep(0.05)


def drain(fd):
    seen = b""
    while select.select([fd], [], [], 0.5)[0]:
        try:
            seen += os.read(fd, 4096)
        except OSError:  # the program has closed the terminal
            break
    return seen


def on_terminal(command, root, arguments, typed=None, stop=None, ignored=(), wine=False):
    """Runs the program with a pseudo-terminal as its input and error, sends
    `stop` while the first duplicate question is asked, then types `typed`
    there. Signals in `ignored` are ignored when it starts. Returns its exit
    status, standard output and what the terminal showed after the question."""
    def ignore():
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)

    controller, terminal = pty.openpty()
    running = subprocess.Popen([*command, *arguments], cwd=root, env=environment(),
                               stdin=terminal, stdout=subprocess.PIPE, stderr=terminal,
                               preexec_fn=ignore if ignored else None)
    os.close(terminal)
    try:
        read_until(controller, "New:", seconds=30)  # Wine draws the space apart
        if wine:
            wait_for_raw_mode(controller, seconds=30)
        # Only what the terminal shows after the question is returned.
        drain(controller)
        if stop is not None:
            running.send_signal(stop)
            time.sleep(0.3)
        if typed is not None:
            os.write(controller, typed)
        out, _ = running.communicate(timeout=20)
        shown_after = drain(controller).decode(errors="replace")
    finally:
        running.kill()
        os.close(controller)
    return running.returncode, out.decode(), shown_after


def run_terminal(command, bits):
    failures = []
    a_line = A_SAID
    both_lines = a_line + "c.dat: 1 line read, 1 name corrected\n" \
        "total: 2 files: 2 fixed; 2 names corrected, 3 line endings made CR LF\n"
    c_fixed = line(2, "Smith, Sam") + b"\r\n"
    stopped = "stopped after 1 of 2 files"
    # (what, typed, signal, signals ignored at start, exit status, standard
    # output, c.dat afterwards). Under Wine the terminal becomes the
    # program's console, where typing works; signals are POSIX only.
    cases = [
        ("a typed reply", b"S\r", None, (), 0, both_lines, c_fixed),
        ("the end of input", bits["end_of_input"], None, (), 1,
         a_line + "total: 2 files: 1 fixed, 1 failed; 1 name corrected, "
         "3 line endings made CR LF\n", FILES["c.dat"]),
    ]
    if not bits["windows"]:
        cases += [
            (f"{name} while asked", None, number, (), -number, a_line, FILES["c.dat"])
            for name, number in (("Ctrl-C", signal.SIGINT), ("termination", signal.SIGTERM),
                                 ("hangup", signal.SIGHUP))
        ] + [
            # Started with it ignored (nohup, a background job), it is ignored.
            ("hangup ignored", b"S\r", signal.SIGHUP, (signal.SIGHUP,), 0, both_lines, c_fixed),
            ("Ctrl-C ignored", b"S\r", signal.SIGINT, (signal.SIGINT,), 0, both_lines, c_fixed),
        ]
    for what, typed, stop, ignored, status, out, c_after in cases:
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            make_folder(root, bits)
            got = on_terminal(command, root, ["fix", "--prompt", "a.dat", "c.dat"], typed, stop,
                              ignored, bits["windows"])
            files = ((root / "a.dat").read_bytes(), (root / "c.dat").read_bytes())
            # A stop is said on the terminal; a stop that was ignored is not.
            said_stop = stopped in got[2]
            if got[:2] != (status, out) or files != (A_FIXED, c_after) or \
                    said_stop != (status < 0):
                failures.append(f"{what}: got {got}, files {files}; expected {status}, {out!r}")
    return failures, len(cases)


def run_size_limited(command):
    """A file size limit below the file's size: the save fails with an error,
    as on a full disk, instead of the program being killed by the signal the
    limit raises, and leaves nothing behind (POSIX only)."""
    import resource

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (100, resource.RLIM_INFINITY))

    failures = []
    # A single link is replaced by a new file; a second link means a rewrite
    # in place behind a recovery copy.
    for what, links in (("a new file", ["a.dat"]), ("in place", ["a.dat", "link.dat"])):
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            (root / "a.dat").write_bytes(FILES["a.dat"])
            for link in links[1:]:
                os.link(root / "a.dat", root / link)
            done = subprocess.run([*command, "fix", "a.dat"], cwd=root, env=environment(),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                                  preexec_fn=limited)
            left = sorted(path.name for path in root.iterdir())
            err = done.stderr.decode()
            if (done.returncode != 1 or "File too large" not in err or left != sorted(links)
                    or (root / "a.dat").read_bytes() != FILES["a.dat"]):
                failures.append(f"size limit, {what}: got status {done.returncode}, "
                                f"stderr {err!r}, files {left}")
    return failures


def run_output_lost(command):
    """Standard output on a full device: the lost report is a failure (POSIX
    only)."""
    failures = []
    for arguments in (["--version"], ["fix", "a.dat"], ["fix", "--dry-run", "a.dat"]):
        with tempfile.TemporaryDirectory() as scratch, open("/dev/full", "wb") as full:
            root = Path(scratch)
            (root / "a.dat").write_bytes(FILES["a.dat"])
            done = subprocess.run([*command, *arguments], cwd=root, env=environment(),
                                  stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE,
                                  timeout=30)
            err = done.stderr.decode()
            if done.returncode != 1 or "write error on standard output" not in err:
                failures.append(f"{arguments} to a full device: got status {done.returncode}, "
                                f"stderr {err!r}")
    return failures


def run_interleaved(command, bits):
    """Standard output and standard error sent to one file: each line where
    it happened, though the report lines are not written one at a time
    there."""
    name = bits["name"]
    expected = ("a.dat: 3 lines read, 1 name corrected, 3 line endings made CR LF\n"
                f"{name}: b.dat:1: no comma after the last name\n"
                f"{name}: missing.dat: cannot open: {bits['not_found']}\n"
                "c.dat: 1 line read, 1 name corrected\n"
                "total: 4 files: 2 fixed, 2 failed; 2 names corrected, 3 line endings made CR LF\n")
    with tempfile.TemporaryDirectory() as scratch:
        root = Path(scratch)
        make_folder(root, bits)
        done = subprocess.run([*command, "fix", "--keep-going", "--auto-encrypt", "a.dat", "b.dat",
                               "missing.dat", "c.dat"], cwd=root, env=environment(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=30)
        got = done.stdout.decode()
        if done.returncode != 1 or got != expected:
            return [f"both streams to one file: got status {done.returncode}\n{got}"
                    f"--- expected\n{expected}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", default="")
    parser.add_argument("--holder")
    parser.add_argument("program")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    runner = [word for word in options.runner.split(",") if word]
    bits = platform_bits(program.endswith(".exe"))
    if bits["windows"]:
        bits["holder"] = [*runner, os.path.abspath(options.holder)]
    failures = run_table([*runner, program], bits)
    terminal_failures, terminal_count = run_terminal([*runner, program], bits)
    failures += terminal_failures
    failures += run_interleaved([*runner, program], bits)
    if not bits["windows"]:
        failures += run_size_limited([*runner, program])
        failures += run_output_lost([*runner, program])
    if not bits["windows"] and os.geteuid() != 0:
        print("skipped: a file readable but not writable (only root can make one another "
              "user's)")
    if bits["windows"]:
        # Wine's console takes a typed Ctrl-C as nothing at all, and a Windows
        # program has no signals to send it.
        print("skipped under Wine: Ctrl-C while asked (Wine's console raises no control event)")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(cases(bits)) + terminal_count} command lines, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
