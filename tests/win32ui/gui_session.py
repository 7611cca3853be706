#!/usr/bin/env python3
"""A virtual display and a Wine prefix of their own for the Windows window tests.

  gui_session.py start STATE    start Xvfb and boot the prefix STATE/prefix on it
  gui_session.py run STATE -- COMMAND...
                                run COMMAND with DISPLAY, WINEPREFIX and
                                TULLOR_WINE (the Wine loader) set for the session
  gui_session.py stop STATE     stop that prefix's wineserver and the display

Wine's first process in a prefix ties the prefix to its display, so every
window test shares this one display and prefix (ctest runs them one at a
time). When Xvfb or Wine itself cannot start, `start` leaves a note and every
`run` exits 77 (skipped) with that note.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77


def wine_tools():
    def first(*names):
        for name in names:
            found = name if os.access(name, os.X_OK) else shutil.which(name)
            if found:
                return found
        return None
    return first("/usr/lib/wine/wine64", "wine64", "wine"), \
        first("/usr/lib/wine/wineserver64", "wineserver64", "wineserver")


def fixed_layout():
    """The prefix that starts a command with no address randomisation, which
    its Wine processes inherit: see cmake/wine-run.sh for why Wine needs it.
    Empty where the system refuses it."""
    if shutil.which("setarch") is None:
        return []
    tried = subprocess.run(["setarch", "-R", "true"], stdin=subprocess.DEVNULL,
                           capture_output=True, check=False)
    return ["setarch", "-R"] if tried.returncode == 0 else []


def wine_environment(state):
    wine, _ = wine_tools()
    with open(os.path.join(state, "display")) as file:
        display = file.read().strip()
    env = dict(os.environ)
    env.update(DISPLAY=f":{display}", WINEPREFIX=os.path.join(state, "prefix"), WINEDEBUG="-all",
               # No Mono or Gecko offered, and no menu entries of the host's made
               # for the shortcuts an installer creates.
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", TULLOR_WINE=wine)
    env.pop("XAUTHORITY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def skip_note(state):
    return os.path.join(state, "skip")


def leave_skip_note(state, reason):
    with open(skip_note(state), "w") as file:
        file.write(reason)
    print("SKIP: " + reason)
    return 0


def start_xvfb(state):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-dpi", "96",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.endswith(b"\n"):
        server.kill()
        return None
    with open(os.path.join(state, "xvfb.pid"), "w") as file:
        file.write(str(server.pid))
    with open(os.path.join(state, "display"), "w") as file:
        file.write(number.decode().strip())
    return server


def give_title_bars_their_font(prefix):
    """Wine draws its title-bar buttons with Marlett, which Debian's Wine
    ships (fonts-wine) but finds only in the prefix's own font folder."""
    for shipped in ("/usr/share/wine/fonts/marlett.ttf",):
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        if os.path.exists(shipped) and os.path.isdir(fonts):
            shutil.copy(shipped, fonts)


def start(state, wine_run):
    stop(state, wine_run)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    wine, wineserver = wine_tools()
    if wine is None or wineserver is None:
        return leave_skip_note(state, "Wine is not installed (scripts/deps.sh windows installs it)")
    if shutil.which("Xvfb") is None:
        return leave_skip_note(state, "Xvfb is not installed (scripts/deps.sh windows installs it)")
    if start_xvfb(state) is None:
        return leave_skip_note(state, "Xvfb did not start")
    env = wine_environment(state)
    booted = subprocess.run([wine_run, env["WINEPREFIX"], "--start"], env=env, timeout=240,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    probe = subprocess.run([*fixed_layout(), wine, "cmd", "/c", "exit"], env=env, timeout=60,
                           stdin=subprocess.DEVNULL, capture_output=True, check=False)
    if booted.returncode != 0 or probe.returncode != 0:
        return leave_skip_note(state, "Wine could not start: " + booted.stderr.strip())
    give_title_bars_their_font(env["WINEPREFIX"])
    print(f"display :{env['DISPLAY'][1:]}, prefix {env['WINEPREFIX']}")
    return 0


def run(state, command):
    if os.path.exists(skip_note(state)):
        with open(skip_note(state)) as file:
            print("SKIP: " + file.read())
        return SKIP
    return subprocess.run([*fixed_layout(), *command], env=wine_environment(state),
                          check=False).returncode


def stop(state, wine_run):
    if os.path.exists(os.path.join(state, "display")):
        env = wine_environment(state)
        subprocess.run([wine_run, env["WINEPREFIX"], "--stop"], env=env, timeout=60,
                       stdin=subprocess.DEVNULL, capture_output=True, check=False)
    pid_file = os.path.join(state, "xvfb.pid")
    if os.path.exists(pid_file):
        with open(pid_file) as file:
            pid = int(file.read())
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.remove(pid_file)
    return 0


def main(arguments):
    usage = "usage: gui_session.py (start|stop) STATE WINE_RUN | run STATE -- COMMAND..."
    if len(arguments) < 2:
        print(usage, file=sys.stderr)
        return 2
    action, state = arguments[0], os.path.abspath(arguments[1])
    if action == "run" and len(arguments) > 3 and arguments[2] == "--":
        return run(state, arguments[3:])
    if action in ("start", "stop") and len(arguments) == 3:
        return (start if action == "start" else stop)(state, arguments[2])
    print(usage, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
