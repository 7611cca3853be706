#!/usr/bin/env python3
"""The Windows installer under Wine: built by CPack, run silently for the
current user and for all users, each into its default folder and into one
that /D= names, judged by the files and registry entries it leaves (never
by its exit code), then uninstalled silently, with its mode named or found
from the folder, which must leave nothing behind. Besides: the installer
and its uninstallers ask for no elevation (read from their manifests, as
Wine enforces none), an upgrade over an older version replaces it in place,
an install into another folder moves the installation (in both modes, into
folders with spaces) and its uninstall leaves every other PATH entry as it
was, while the program runs the installer and the uninstaller, however
started, change nothing and end with status 3, and the finish page names
the program as its window does.

Run by gui_session.py (DISPLAY, WINEPREFIX and TULLOR_WINE set).
Usage: installer.py CPACK CPACK_CONFIG
"""
import glob
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

APP_EXE = "tullor-names.exe"
APP_TITLE = "Tullor Names Utility"
SHORTCUT = f"{APP_TITLE}.lnk"
UNINSTALLERS = ("Uninstall.exe", "Uninstall-Core.exe")
CARRIED = ("tullor-names-cli.exe", "LICENSE.txt", *UNINSTALLERS)
EXIT_PROGRAM_RUNNING = 3
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\TullorNames"
APP_KEY = r"Software\Tullor Names"
OPEN_WITH_KEY = r"Software\Classes\Applications\tullor-names.exe"
ENVIRONMENT = {"HKCU": r"Environment",
               "HKLM": r"SYSTEM\CurrentControlSet\Control\Session Manager\Environment"}
START_IN = "%USERPROFILE%\\Documents"
OLD_VERSION = "0.9.0.0"

# (what, mode, the folder /D= names or None for the default, PATH changed);
# the uninstaller is told the mode as Apps & features tells it, except after
# a /D= install, where it is started as from the folder and finds it itself.
INSTALLS = [
    ("for the current user", "CurrentUser", None, True),
    ("for all users", "AllUsers", None, False),
    ("for the current user into /D=", "CurrentUser", r"C:\Tools\TN", True),
    ("for all users into /D=", "AllUsers", r"C:\Tools\TN-all", False),
]


class Failure(Exception):
    pass


def wine(*arguments, timeout=120):
    return subprocess.run([os.environ["TULLOR_WINE"], *arguments], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout, check=False)


def drive():
    return os.path.join(os.environ["WINEPREFIX"], "drive_c")


def unix_path(windows_path):
    return os.path.join(drive(), *windows_path[len("C:\\"):].split("\\"))


def windows_path(path):
    return "C:\\" + os.path.relpath(path, drive()).replace(os.sep, "\\")


def places(mode, given):
    """Where an install of `mode` puts the program, its shortcut and its keys."""
    if mode == "AllUsers":
        folder = os.path.join(drive(), "Program Files", "Tullor Names")
        shortcut = os.path.join(drive(), "ProgramData", "Microsoft", "Windows", "Start Menu",
                                "Programs", SHORTCUT)
        hive = "HKLM"
    else:
        profile = os.path.join(drive(), "users", pwd.getpwuid(os.getuid()).pw_name)
        folder = os.path.join(profile, "AppData", "Local", "Programs", "Tullor Names")
        shortcut = os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows",
                                "Start Menu", "Programs", SHORTCUT)
        hive = "HKCU"
    return (unix_path(given) if given else folder), shortcut, hive


def registry(hive, key):
    """Every value under `key` and its subkeys, by (subkey, name), or None
    when there is no such key; reg shows a key's own value as "(Default)"."""
    shown = wine("reg", "query", f"{hive}\\{key}", "/s", timeout=60)
    if shown.returncode != 0:
        return None
    values, under = {}, ""
    for row in shown.stdout.decode(errors="replace").splitlines():
        if row.startswith("HKEY_"):
            under = row.split("\\", 1)[1][len(key):].lstrip("\\") if "\\" in row else ""
            continue
        parts = row.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[(under, parts[0])] = parts[2].strip() if len(parts) == 3 else ""
    return values


def registry_value(hive, key, name):
    """The value `name` of `key` itself, its case aside, as the registry
    takes names (Wine names the system's PATH "PATH")."""
    values = registry(hive, key) or {}
    return next((value for (under, found), value in values.items()
                 if under == "" and found.lower() == name.lower()), None)


def on_path(hive, folder):
    path = registry_value(hive, ENVIRONMENT[hive], "Path") or ""
    return windows_path(folder).lower() in [entry.lower() for entry in path.split(";")]


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def same_bytes(path, expected):
    with open(path, "rb") as file, open(expected, "rb") as built:
        return file.read() == built.read()


def check_no_elevation(path):
    """The execution level the manifest of the program at `path` asks for."""
    with open(path, "rb") as file:
        found = re.findall(rb'requestedExecutionLevel\s+level="(\w+)"', file.read())
    if found != [b"asInvoker"]:
        raise Failure(f"{os.path.basename(path)} asks for execution level {found}, not asInvoker "
                      "(a per-user install must not need an administrator)")


def unquoted(argument):
    """An argument NSIS wants unquoted even with spaces (/D=, _?=), as words
    of their own, which Wine joins with spaces and quotes none of."""
    return argument.split(" ")


def install(installer, mode, given):
    arguments = ["/S"] + (["/AllUsers"] if mode == "AllUsers" else [])
    wine(installer, *arguments, *(unquoted(f"/D={given}") if given else []))


def check_install(what, mode, given, path_changed, installer, program):
    folder, shortcut, hive = places(mode, given)
    install(installer, mode, given)  # its exit code says nothing under Wine
    if not wait_until(lambda: os.path.exists(shortcut), timeout=30):
        raise Failure(f"{what}: no shortcut at {shortcut}; {folder} holds "
                      f"{sorted(os.listdir(folder)) if os.path.isdir(folder) else 'nothing'}")
    if not same_bytes(os.path.join(folder, APP_EXE), program):
        raise Failure(f"{what}: {folder}\\{APP_EXE} is not the program the installer carries")
    for carried in CARRIED:
        if not os.path.exists(os.path.join(folder, carried)):
            raise Failure(f"{what}: no {carried} in {folder}")
    for uninstaller in UNINSTALLERS:
        check_no_elevation(os.path.join(folder, uninstaller))

    with open(shortcut, "rb") as file:
        link = file.read()
    for text in (f"\\{APP_EXE}", START_IN):
        if text.encode("utf-16-le") not in link and text.encode("latin-1") not in link:
            raise Failure(f"{what}: the shortcut holds no {text!r}")

    expected = {
        UNINSTALL_KEY: {("", "InstallLocation"): lambda v: v == windows_path(folder),
                        ("", "QuietUninstallString"): lambda v: "Uninstall.exe" in v,
                        ("", "EstimatedSize"): lambda v: int(v, 0) > 0},
        OPEN_WITH_KEY: {("", "FriendlyAppName"): lambda v: v == APP_TITLE,
                        ("SupportedTypes", ".dat"): lambda v: v == "",
                        (r"shell\open\command", "(Default)"):
                            lambda v: windows_path(folder) in v and "%1" in v},
    }
    for key, values in expected.items():
        found = registry(hive, key) or {}
        for (under, name), fits in values.items():
            value = found.get((under, name))
            if value is None or not fits(value):
                raise Failure(f"{what}: {hive}\\{key}\\{under} {name} is {value!r}")
    if on_path(hive, folder) != path_changed:
        raise Failure(f"{what}: the folder is {'not ' if path_changed else ''}on {hive}'s PATH")
    print(f"ok: install {what} in {folder}, shortcut starting in {START_IN}, \"Open with\" "
          f"for .dat, uninstaller registered under {hive}"
          + (", the console program on PATH" if path_changed else ""))
    return folder, shortcut, hive


def uninstall(mode, folder):
    """Silently; `mode` None leaves the uninstaller to find it."""
    wine(os.path.join(folder, "Uninstall.exe"), *([f"/{mode}"] if mode else []), "/S")


def check_uninstall(what, mode, folder, shortcut, hive):
    uninstall(mode, folder)
    # The uninstaller runs on from a copy of itself and removes the original.
    if not wait_until(lambda: not os.path.exists(folder) and not os.path.exists(shortcut), 60):
        left = [path for path in (folder, shortcut) if os.path.exists(path)]
        raise Failure(f"{what}: the uninstall left {left}")
    for key in (UNINSTALL_KEY, APP_KEY, OPEN_WITH_KEY):
        if wine("reg", "query", f"{hive}\\{key}", timeout=60).returncode == 0:
            raise Failure(f"{what}: the uninstall left the key {hive}\\{key}")
    if on_path(hive, folder):
        raise Failure(f"{what}: the uninstall left the folder on {hive}'s PATH")
    print(f"ok: uninstall {what} left nothing")


def check_upgrade(old_installer, installer, program):
    """The newer version goes where the older one is, as its one entry."""
    given = r"C:\Tools\TN-upgraded"
    folder, shortcut, hive = places("CurrentUser", given)
    install(old_installer, "CurrentUser", given)
    if not wait_until(lambda: registry_value(hive, UNINSTALL_KEY, "DisplayVersion") == OLD_VERSION,
                      30):
        raise Failure("upgrade: the older version did not install")
    install(installer, "CurrentUser", None)
    if not wait_until(lambda: registry_value(hive, UNINSTALL_KEY, "DisplayVersion") != OLD_VERSION,
                      30):
        raise Failure("upgrade: the entry in Apps & features still shows the older version")
    uninstall_keys = UNINSTALL_KEY.rsplit("\\", 1)[0]
    listed = wine("reg", "query", f"{hive}\\{uninstall_keys}").stdout.decode(errors="replace")
    entries = [row for row in listed.splitlines() if row.startswith("HKEY")
               and registry_value(hive, row.split("\\", 1)[1], "DisplayName") == APP_TITLE]
    if len(entries) != 1:
        raise Failure(f"upgrade: {len(entries)} entries in Apps & features: {entries}")
    if registry_value(hive, APP_KEY, "InstallLocation") != windows_path(folder) \
            or not same_bytes(os.path.join(folder, APP_EXE), program):
        raise Failure(f"upgrade: the newer version is not in place in {folder}")
    print(f"ok: upgrade from {OLD_VERSION} in place in {folder}, one entry in Apps & features")
    check_uninstall("after the upgrade", "CurrentUser", folder, shortcut, hive)


def visible_program_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{APP_TITLE}$"],
                           capture_output=True, text=True, check=False)
    return found.stdout.split()


def in_place(folder):
    return unquoted(f"_?={windows_path(folder)}")


def check_refused_while_running(installer):
    """While the program runs, the installer and the uninstaller, however
    started, end with status 3 and change nothing; once it is closed, all
    goes."""
    for mode in ("CurrentUser", "AllUsers"):
        what = f"while the program runs, for {'all users' if mode == 'AllUsers' else 'the user'}"
        folder, shortcut, hive = places(mode, None)
        install(installer, mode, None)
        if not wait_until(lambda: os.path.exists(shortcut), timeout=30):
            raise Failure(f"{what}: the install made no shortcut")
        uninstaller = os.path.join(folder, "Uninstall.exe")
        starts = [
            ("the installer", [installer, "/S", *([f"/{mode}"] if mode == "AllUsers" else [])]),
            ("the uninstaller, its mode found", [uninstaller, "/S"]),
            ("the uninstaller, its mode named", [uninstaller, f"/{mode}", "/S"]),
            ("the uninstaller in place", [uninstaller, f"/{mode}", "/S", *in_place(folder)]),
            ("the uninstaller proper in place",
             [os.path.join(folder, "Uninstall-Core.exe"), f"/{mode}", "/S", *in_place(folder)]),
        ]
        running = subprocess.Popen([os.environ["TULLOR_WINE"], os.path.join(folder, APP_EXE)],
                                   cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not wait_until(lambda: visible_program_windows(), timeout=30):
                raise Failure(f"{what}: the installed program showed no window")
            for started, command in starts:
                status = wine(*command).returncode
                # Given the time a refused uninstall would have taken to remove it all.
                time.sleep(3)
                left = [name for name in (APP_EXE, *CARRIED)
                        if os.path.exists(os.path.join(folder, name))]
                if status != EXIT_PROGRAM_RUNNING or len(left) != 1 + len(CARRIED) \
                        or not os.path.exists(shortcut) \
                        or registry_value(hive, UNINSTALL_KEY, "InstallLocation") is None:
                    raise Failure(f"{what}: {started} ended with status {status}, not "
                                  f"{EXIT_PROGRAM_RUNNING}, and left {left}, the shortcut "
                                  f"{os.path.exists(shortcut)}")
        finally:
            running.kill()
            running.wait()
        wait_until(lambda: not visible_program_windows(), timeout=30)
        print(f"ok: {what}, installing and uninstalling change nothing and end with status "
              f"{EXIT_PROGRAM_RUNNING}, however started")
        check_uninstall(f"once the program is closed, {mode}", mode, folder, shortcut, hive)


def set_path(hive, value):
    """The mode's PATH as another program left it; None removes it."""
    key = f"{hive}\\{ENVIRONMENT[hive]}"
    if value is None:
        wine("reg", "delete", key, "/v", "Path", "/f", timeout=60)
    else:
        wine("reg", "add", key, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", value, "/f", timeout=60)


# Entries of other programs, with spaces and an empty one between them.
OTHER_ENTRIES = r"C:\Some Tool;;C:\Other Program\bin"
LATER_ENTRY = r"C:\Later Tool"
# The two folders of each mode's move.
MOVES = {"CurrentUser": (r"C:\OtherPlace\TN", r"C:\Other Place\TN2"),
         "AllUsers": (r"C:\Tools\All A", r"C:\Tools\All B")}


def check_move(installer, mode):
    """One installation per mode: a second install into another folder moves
    it there; its uninstall then takes out its own PATH entry only (an
    install for all users puts none there unless asked)."""
    what = f"moved, {'all users' if mode == 'AllUsers' else 'the user'}"
    first, second = MOVES[mode]
    path_changed = mode == "CurrentUser"
    hive = places(mode, None)[2]
    was = registry_value(hive, ENVIRONMENT[hive], "Path")
    # After what is there: Wine's own folders are on the system's PATH.
    others = f"{was};{OTHER_ENTRIES}" if was else OTHER_ENTRIES
    set_path(hive, others)
    try:
        old_folder, _, _ = places(mode, first)
        install(installer, mode, first)
        if not wait_until(lambda: registry_value(hive, APP_KEY, "InstallLocation") == first, 30):
            raise Failure(f"{what}: the first install did not register in {first}")
        folder, shortcut, _ = places(mode, second)
        install(installer, mode, second)
        if not wait_until(lambda: registry_value(hive, APP_KEY, "InstallLocation") == second, 60):
            raise Failure(f"{what}: the second install did not register in {second}")
        if os.path.exists(old_folder):
            raise Failure(f"{what}: {first} still holds {sorted(os.listdir(old_folder))}")
        with open(shortcut, "rb") as file:
            link = file.read()
        if second.encode("utf-16-le") not in link and second.encode("latin-1") not in link:
            raise Failure(f"{what}: the shortcut does not lead into {second}")
        if registry_value(hive, UNINSTALL_KEY, "InstallLocation") != second:
            raise Failure(f"{what}: Apps & features does not list {second}")
        path = registry_value(hive, ENVIRONMENT[hive], "Path")
        expected = others + (f";{second}" if path_changed else "")
        if path != expected:
            raise Failure(f"{what}: PATH is {path!r}, not {expected!r}")
        print(f"ok: an install into {second} moves the one in {first}, with its PATH entry, "
              "shortcut and entry in Apps & features")
        # Another program adds its own entry after ours.
        set_path(hive, f"{path};{LATER_ENTRY}")
        check_uninstall(what, None, folder, shortcut, hive)
        path = registry_value(hive, ENVIRONMENT[hive], "Path")
        if path != f"{others};{LATER_ENTRY}":
            raise Failure(f"{what}: after the uninstall PATH is {path!r}")
        print(f"ok: its uninstall leaves the other PATH entries as they were: {path}")
    finally:
        set_path(hive, was)


def check_finish_page(config_folder):
    """The finish page's box names the program as its window's title does,
    read from the script cpack filled in, with the defines it uses put in."""
    script = glob.glob(os.path.join(config_folder, "_CPack_Packages", "*", "NSIS", "project.nsi"))
    with open(script[0], encoding="utf-8") as file:
        text = file.read()
    defines = dict(re.findall(r'^!define (\w+) "(.*)"$', text, re.MULTILINE))
    shown = re.sub(r"\$\{(\w+)\}", lambda found: defines.get(found.group(1), found.group(0)),
                   defines.get("MUI_FINISHPAGE_RUN_TEXT", ""))
    if shown != f"Run {APP_TITLE}":
        raise Failure(f"the finish page offers {shown!r}, not 'Run {APP_TITLE}'")
    print(f"ok: the finish page offers {shown!r}")


def make_installer(cpack, config, folder, *settings):
    built = subprocess.run([cpack, "--config", config, "-G", "NSIS", "-B", folder, *settings],
                           capture_output=True, text=True, timeout=300, check=False)
    installers = glob.glob(os.path.join(folder, "*.exe"))
    if built.returncode != 0 or len(installers) != 1:
        raise Failure("cpack made no installer:\n" + built.stdout + built.stderr)
    return installers[0]


def main(arguments):
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    cpack, config = arguments
    work = tempfile.mkdtemp(prefix="tullor-installer-")
    try:
        installer = make_installer(cpack, config, os.path.join(work, "new"))
        old_installer = make_installer(cpack, config, os.path.join(work, "old"),
                                       "-D", f"CPACK_PACKAGE_VERSION={OLD_VERSION}",
                                       "-D", f"CPACK_NSIS_TULLOR_FILE_VERSION={OLD_VERSION}")
        print(f"installer: {os.path.basename(installer)}")
        check_no_elevation(installer)
        # The program as cpack staged it for the installer (stripped).
        program = glob.glob(os.path.join(work, "new", "_CPack_Packages", "*", "NSIS", "*",
                                         APP_EXE))[0]
        for what, mode, given, path_changed in INSTALLS:
            check_uninstall(what, None if given else mode,
                            *check_install(what, mode, given, path_changed, installer, program))
        check_finish_page(os.path.join(work, "new"))
        check_upgrade(old_installer, installer, program)
        for mode in ("CurrentUser", "AllUsers"):
            check_move(installer, mode)
        check_refused_while_running(installer)
        return 0
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
