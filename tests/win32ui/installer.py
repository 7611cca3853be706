#!/usr/bin/env python3
"""The Windows installer under Wine: built by CPack, run silently for the
current user and for all users, judged by the files and registry entries it
leaves (never by its exit code), then uninstalled silently, which must leave
nothing behind.

Run by gui_session.py (WINEPREFIX and TULLOR_WINE set).
Usage: installer.py CPACK CPACK_CONFIG
"""
import glob
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

APP_EXE = "tullor-names.exe"
SHORTCUT = "Tullor Names Utility.lnk"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\TullorNames"
APP_KEY = r"Software\Tullor Names"
START_IN = "%USERPROFILE%\\Documents"


class Failure(Exception):
    pass


def wine(*arguments, timeout=120):
    return subprocess.run([os.environ["TULLOR_WINE"], *arguments], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout, check=False)


def places(mode):
    """Where an install of `mode` puts the program, its shortcut and its keys."""
    drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    if mode == "AllUsers":
        return (os.path.join(drive, "Program Files", "Tullor Names"),
                os.path.join(drive, "ProgramData", "Microsoft", "Windows", "Start Menu",
                             "Programs", SHORTCUT),
                "HKLM")
    profile = os.path.join(drive, "users", pwd.getpwuid(os.getuid()).pw_name)
    return (os.path.join(profile, "AppData", "Local", "Programs", "Tullor Names"),
            os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                         "Programs", SHORTCUT),
            "HKCU")


def registry_value(hive, key, name):
    shown = wine("reg", "query", f"{hive}\\{key}", "/v", name, timeout=60)
    for row in shown.stdout.decode(errors="replace").splitlines():
        parts = row.strip().split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2].strip()
    return None


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def check_install(mode, installer, program):
    folder, shortcut, hive = places(mode)
    wine(installer, "/S", f"/{mode}")  # its exit code says nothing under Wine
    installed = os.path.join(folder, APP_EXE)
    if not wait_until(lambda: os.path.exists(shortcut), timeout=30):
        raise Failure(f"{mode}: no shortcut at {shortcut}; the folder holds "
                      f"{sorted(os.listdir(folder)) if os.path.isdir(folder) else 'nothing'}")
    with open(installed, "rb") as file, open(program, "rb") as built:
        if file.read() != built.read():
            raise Failure(f"{mode}: {installed} is not the program the installer carries")
    for carried in ("tullor-names-cli.exe", "Uninstall.exe"):
        if not os.path.exists(os.path.join(folder, carried)):
            raise Failure(f"{mode}: no {carried} in {folder}")

    with open(shortcut, "rb") as file:
        link = file.read()
    for text in (f"\\{APP_EXE}", START_IN):
        if text.encode("utf-16-le") not in link and text.encode("latin-1") not in link:
            raise Failure(f"{mode}: the shortcut holds no {text!r}")

    uninstall = registry_value(hive, UNINSTALL_KEY, "QuietUninstallString")
    if not uninstall or "Uninstall.exe" not in uninstall:
        raise Failure(f"{mode}: no uninstaller registered under {hive}\\{UNINSTALL_KEY}")
    print(f"ok: {mode} install in {folder}, shortcut starting in {START_IN}, "
          f"uninstaller registered under {hive}")
    return folder, shortcut, hive


def check_uninstall(mode, folder, shortcut, hive):
    wine(os.path.join(folder, "Uninstall.exe"), f"/{mode}", "/S")
    # The uninstaller runs on from a copy of itself and removes the original.
    if not wait_until(lambda: not os.path.exists(folder) and not os.path.exists(shortcut), 60):
        left = [path for path in (folder, shortcut) if os.path.exists(path)]
        raise Failure(f"{mode}: the uninstall left {left}")
    for key in (UNINSTALL_KEY, APP_KEY):
        if wine("reg", "query", f"{hive}\\{key}", timeout=60).returncode == 0:
            raise Failure(f"{mode}: the uninstall left the key {hive}\\{key}")
    print(f"ok: {mode} uninstall left nothing")


def main(arguments):
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    cpack, config = arguments
    work = tempfile.mkdtemp(prefix="tullor-installer-")
    try:
        built = subprocess.run([cpack, "--config", config, "-G", "NSIS", "-B", work],
                               capture_output=True, text=True, timeout=300, check=False)
        installers = glob.glob(os.path.join(work, "*.exe"))
        if built.returncode != 0 or len(installers) != 1:
            raise Failure("cpack made no installer:\n" + built.stdout + built.stderr)
        print(f"installer: {os.path.basename(installers[0])}")
        # The program as cpack staged it for the installer (stripped).
        program = glob.glob(os.path.join(work, "_CPack_Packages", "*", "NSIS", "*", APP_EXE))[0]
        for mode in ("CurrentUser", "AllUsers"):
            check_uninstall(mode, *check_install(mode, installers[0], program))
        return 0
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
