#!/usr/bin/env python3
"""The window program where no window can be made: a Wine prefix started
with no display, as on a build server. It must end at once with status 1,
having failed to make its window, and never crash.

Usage: without_desktop.py PROGRAM RUNNER... (RUNNER: the Wine wrapper and
its prefix). Skips (77) where there is a display, since the window would
then open and wait.
"""
import os
import subprocess
import sys

SKIP = 77


def main():
    program, runner = sys.argv[1], sys.argv[2:]
    if os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"):
        print("SKIP: there is a display, so the window would open")
        return SKIP
    done = subprocess.run([*runner, program], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=60)
    said = done.stdout + done.stderr
    if done.returncode != 1 or "Unhandled" in said:
        print(f"FAILED: status {done.returncode}, said:\n{said}")
        return 1
    print("the window program ended with status 1, having no desktop")
    return 0


if __name__ == "__main__":
    sys.exit(main())
