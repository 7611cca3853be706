#!/usr/bin/env python3
"""A start that cannot open a window fails: the program says what to do on
stderr and exits with status 1 instead of 0 or a crash. With a display (here
the offscreen platform) it comes up and stays up, and a stop sent to it ends
its window too. Without its window program
beside it, the program still runs its commands, and a window fails so; one
that another user planted where the install's would be is never run.

Usage: check_startup.py PROGRAM
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")


def unserved_display():
    number = 99
    while Path(f"/tmp/.X11-unix/X{number}").exists():
        number += 1
    return f":{number}"


# (what, environment settings, words the message must hold): each says how
# to start a virtual display, and how to install what does it.
INSTALL_HINT = "apt-get install xvfb xauth"
CANNOT_START = [
    ("no display at all", {}, ["DISPLAY is not set", "xvfb-run -a", INSTALL_HINT]),
    ("an empty DISPLAY", {"DISPLAY": ""}, ["DISPLAY is not set", "xvfb-run -a", INSTALL_HINT]),
    ("a DISPLAY nobody serves", {"DISPLAY": unserved_display()},
     ["could not start", "DISPLAY=" + unserved_display(), "xvfb-run -a", INSTALL_HINT]),
    ("a platform that does not exist", {"QT_QPA_PLATFORM": "no-such-platform"},
     ["could not start", "QT_QPA_PLATFORM=no-such-platform", "xvfb-run -a", INSTALL_HINT]),
]


def environment(settings):
    env = {k: v for k, v in os.environ.items() if k not in DISPLAY_VARIABLES}
    env.update(settings)
    return env


def stopped_with_its_window(running):
    """A stop sent to the program (as a desktop or a script sends it) ends
    its window too, and the program ends as the window did."""
    pid = running.pid
    children = Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
    running.send_signal(signal.SIGTERM)
    try:
        running.wait(timeout=10)
    except subprocess.TimeoutExpired:
        running.kill()
        running.wait()
        return ["a stop: the program did not end within 10 s"]
    failures = []
    if running.returncode != -signal.SIGTERM:
        failures.append(f"a stop: ended with status {running.returncode}, not by the signal")
    if len(children) != 1:
        failures.append(f"offscreen: {len(children)} window processes instead of one")
    for child in children:
        if Path(f"/proc/{child}").exists():
            os.kill(int(child), signal.SIGKILL)
            failures.append("a stop: the window process outlived the program")
    return failures


def planted_window_program_refused(program):
    """A copy of the program in a shared folder never runs a window program
    that another user put where the install's would be (../libexec/...)."""
    if os.geteuid() != 0:
        return []  # needs a second user to plant it
    failures = []
    with tempfile.TemporaryDirectory() as shared:
        os.chmod(shared, 0o1777)
        ours = Path(shared, "bin")
        ours.mkdir()
        copy = shutil.copy(program, ours)
        planted = Path(shared, "libexec", "tullor-names")
        planted.mkdir(parents=True)
        marker = Path(shared, "planted-ran")
        window = planted / "tullor-names-window"
        window.write_text(f"#!/bin/sh\ntouch {marker}\n")
        window.chmod(0o755)
        for part in (window, planted, planted.parent):
            os.chown(part, 65534, 65534)
        done = subprocess.run([copy], env=environment({"QT_QPA_PLATFORM": "offscreen"}),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=20)
        if marker.exists() or done.returncode != 1 or "belongs to another user" not in done.stderr:
            failures.append(f"a planted window program: ran {marker.exists()}, exit status "
                            f"{done.returncode}:\n{done.stderr}")
    return failures


def main():
    program = sys.argv[1]
    failures = []
    for what, settings, words in CANNOT_START:
        done = subprocess.run([program], env=environment(settings), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=20)
        missing = [word for word in words if word not in done.stderr]
        if done.returncode != 1 or missing:
            failures.append(f"{what}: exit status {done.returncode}, missing {missing} in:\n"
                            f"{done.stderr}")

    running = subprocess.Popen([program], env=environment({"QT_QPA_PLATFORM": "offscreen"}),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        running.wait(timeout=3)
        failures.append(f"offscreen: ended with status {running.returncode} instead of staying up:\n"
                        f"{running.stderr.read()}")
    except subprocess.TimeoutExpired:
        failures += stopped_with_its_window(running)

    with tempfile.TemporaryDirectory() as folder:
        alone = shutil.copy(program, folder)
        version = subprocess.run([alone, "--version"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, timeout=20)
        if version.returncode != 0 or not version.stdout:
            failures.append(f"--version without the window program: exit status "
                            f"{version.returncode}:\n{version.stderr}")
        window = subprocess.run([alone], env=environment({"QT_QPA_PLATFORM": "offscreen"}),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=20)
        words = ["could not start", "window program", "No such file or directory"]
        missing = [word for word in words if word not in window.stderr]
        if window.returncode != 1 or missing:
            failures.append(f"a window without the window program: exit status "
                            f"{window.returncode}, missing {missing} in:\n{window.stderr}")

    failures += planted_window_program_refused(program)

    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print(f"ok: {len(CANNOT_START)} failed starts end with status 1 and advice; offscreen stays "
              "up and a stop ends its window; without the window program, commands run and a window fails")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
