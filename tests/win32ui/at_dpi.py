#!/usr/bin/env python3
"""Runs a command with Wine's display set to another DPI, then sets it back.

  at_dpi.py DPI COMMAND...

Run by gui_session.py (WINEPREFIX and TULLOR_WINE set): the prefix's
LogPixels is DPI while COMMAND runs, and programs started then start at it.
COMMAND sees the DPI as TULLOR_START_DPI.
"""
import os
import subprocess
import sys

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def reg(*arguments):
    done = subprocess.run([os.environ["TULLOR_WINE"], "reg", *arguments], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60, check=False)
    return done.returncode == 0


def main(arguments):
    if len(arguments) < 2:
        print("usage: at_dpi.py DPI COMMAND...", file=sys.stderr)
        return 2
    dpi, command = arguments[0], arguments[1:]
    if not reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f"):
        print("FAIL: LogPixels could not be set")
        return 1
    try:
        return subprocess.run(command, env=dict(os.environ, TULLOR_START_DPI=dpi),
                              check=False).returncode
    finally:
        reg("delete", DESKTOP_KEY, "/v", "LogPixels", "/f")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
