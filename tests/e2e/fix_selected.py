#!/usr/bin/env python3
"""The real program as a person meets it, on a virtual X display.

Starts tullor-names in a fresh data folder holding two .dat files, ticks the
second entry of the file list with the mouse, presses "Fix Selected", and
checks the bytes of both files: the ticked one corrected and written with
CR LF endings, the other one untouched. The window's hints to the window
manager ask for one size and no maximise box. Then closes the window the way a
window manager's close box does and expects a clean exit.

Usage: fix_selected.py PROGRAM [--screenshot FILE.png]
Exits 77 (skipped) when Xvfb or xdotool is not installed.
"""
import argparse
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
TITLE = "Tullor Names Utility"

# Where things are in the main window's client area (552 x 406).
CLIENT_SIZE = (552, 406)
FILE_LIST = (304, 96)       # CheckListBox1, 233 x 297
ROW_HEIGHT = 15             # an entry is 14 to 16 pixels high, depending on the font
CHECK_INDICATOR_X = 12      # the check box sits at the left of each entry
FIX_SELECTED = (448 + 75 // 2, 30 + 17 // 2)  # centre of Button5


def line(number, name, tag):
    """An 80-byte data line: number, name from column 10, tag in columns 28-30."""
    text = f"{number:<9}{name:<18}{tag}".ljust(80)
    assert len(text) == 80 and text[27:30] == tag
    return text.encode("ascii")


HEADING = line("No.", "Name", "Inn")

# Mixed line endings and no ending after the last line: the program writes
# every line back with CR LF.
TICKED_BEFORE = (HEADING + b"\r\n"
                 + line("00001", "Jmith, Sohn", "123") + b"\n"
                 + line("00002", "Tmith, Tam", "456") + b"\r"
                 + line("00003", "Bones, Jarah", "789") + b"\n"
                 + b"END")
TICKED_AFTER = (HEADING + b"\r\n"
                + line("00001", "Smith, John", "123") + b"\r\n"
                + line("00002", "Tmith, Tam", "456") + b"\r\n"   # equal initials, no option on
                + line("00003", "Jones, Barah", "789") + b"\r\n"
                + b"END\r\n")
UNTICKED = (HEADING + b"\r\n"
            + line("00004", "Wilson, Kate", "321") + b"\r\n"
            + line("00005", "Drown, Bavid", "654") + b"\n")


class Failure(Exception):
    pass


def run(*command, timeout=5):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, check=False)


def start_xvfb():
    """Starts Xvfb on a display it picks itself; returns (process, display number)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-dpi", "96",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 5
    while not number.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            os.close(read_end)
            server.kill()
            _, errors = server.communicate()
            raise Failure("Xvfb did not start:\n" + errors.decode(errors="replace"))
        number += chunk
    os.close(read_end)
    return server, int(number)


def find_window(program, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise Failure(f"the program ended with exit code {program.returncode} before showing its window")
        found = run("xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$", timeout=3)
        ids = found.stdout.split()
        if ids:
            return int(ids[0])
        time.sleep(0.1)
    raise Failure(f'no visible window "{TITLE}" within {timeout} s')


def window_geometry(window):
    shown = run("xdotool", "getwindowgeometry", "--shell", str(window))
    values = dict(part.split("=", 1) for part in shown.stdout.split() if "=" in part)
    try:
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
    except KeyError as missing:
        raise Failure(f"xdotool gave no window geometry: {shown.stdout!r} {shown.stderr!r}") from missing


# The Motif window manager hints' bits that would let a manager resize or
# maximise a window, and that of its minimise box and function.
MOTIF_RESIZE = 0x2  # function; as a decoration, the resize handles (0x4)
MOTIF_MAXIMISE = 0x10  # function; as a decoration 0x40
MOTIF_MINIMISE = 0x8  # function; as a decoration 0x20


def check_fixed_frame(window, minimise):
    """The window asks every window manager for a frame of one size with no
    maximise box (and a minimise box only when `minimise`): min and max size
    alike, and Motif hints without resizing or maximising. Returns False
    when xprop (x11-utils) is not installed."""
    if shutil.which("xprop") is None:
        print("note: xprop is not installed; the window manager hints are not read")
        return False
    shown = run("xprop", "-id", str(window), "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS").stdout
    sizes = {kind: tuple(int(n) for n in rest.split(" by "))
             for kind, rest in (part.split(" size: ") for part in shown.splitlines()
                                if "specified minimum size" in part or "specified maximum size" in part)}
    if len(set(sizes.values())) != 1 or len(sizes) != 2:
        raise Failure(f"window {window:#x} may be resized: {shown}")
    motif = [int(n, 16) for n in shown.split("_MOTIF_WM_HINTS) = ")[-1].split(", ")]
    functions, decorations = motif[1], motif[2]
    if functions & (MOTIF_RESIZE | MOTIF_MAXIMISE) or decorations & (0x4 | 0x40) \
            or bool(functions & MOTIF_MINIMISE) != minimise or bool(decorations & 0x20) != minimise:
        raise Failure(f"window {window:#x} asks for the Motif functions {functions:#x} "
                      f"and decorations {decorations:#x}")
    return True


def click(window, x, y):
    moved = run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")
    if moved.returncode != 0:
        raise Failure(f"xdotool could not click at {x},{y}: {moved.stderr}")


def send_close_request(display, window):
    """Sends the window WM_DELETE_WINDOW, as a window manager's close box does.

    xdotool of Debian 12 has no command for it, so this speaks the few X11
    requests it takes over the display's socket.
    """
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(5)
        connection.connect(f"/tmp/.X11-unix/X{display}")

        def receive(size):
            data = b""
            while len(data) < size:
                chunk = connection.recv(size - len(data))
                if not chunk:
                    raise Failure("the X server closed the connection")
                data += chunk
            return data

        connection.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))  # little-endian, no auth
        status, _, _, _, extra = struct.unpack("<BBHHH", receive(8))
        receive(extra * 4)
        if status != 1:
            raise Failure("the X server refused the connection")

        def intern_atom(name):
            encoded = name.encode("ascii")
            padding = b"\0" * (-len(encoded) % 4)
            connection.sendall(struct.pack("<BBHHxx", 16, 0, 2 + (len(encoded) + len(padding)) // 4,
                                           len(encoded)) + encoded + padding)
            reply = receive(32)
            if reply[0] != 1:
                raise Failure(f"the X server could not intern {name}")
            return struct.unpack_from("<I", reply, 8)[0]

        protocols = intern_atom("WM_PROTOCOLS")
        delete_window = intern_atom("WM_DELETE_WINDOW")
        message = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete_window, 0, 0, 0, 0)
        connection.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + message)
        connection.sendall(struct.pack("<BxH", 43, 1))  # GetInputFocus: a round trip
        reply = receive(32)
        if reply[0] != 1:
            raise Failure("the X server rejected the close request")


def wait_for_bytes(path, expected, timeout):
    deadline = time.monotonic() + timeout
    while True:
        try:
            content = path_bytes(path)
        except FileNotFoundError:
            # A replace on Windows moves the old file aside for a moment.
            content = None
        if content == expected or time.monotonic() >= deadline:
            return content
        time.sleep(0.1)


def path_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def screenshot(window_box, target):
    if shutil.which("import") is None:
        print("note: ImageMagick's import is not installed; no screenshot taken")
        return
    x, y, width, height = window_box
    taken = run("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", target,
                timeout=10)
    if taken.returncode != 0:
        print(f"note: the screenshot failed: {taken.stderr.strip()}")
    else:
        print(f"screenshot: {target}")


def print_program_output(log_path):
    """What the program printed, if anything, after a failure."""
    if os.path.exists(log_path):
        with open(log_path, "rb") as log:
            output = log.read().decode(errors="replace").strip()
        if output:
            print("program output:\n" + output)


def check(program_path, screenshot_path):
    work = tempfile.mkdtemp(prefix="tullor-e2e-")
    server = program = None
    log_path = os.path.join(work, "program.log")
    try:
        data = os.path.join(work, "data")
        runtime = os.path.join(work, "runtime")
        os.mkdir(data)
        os.mkdir(runtime, 0o700)
        unticked = os.path.join(data, "a.dat")  # listed first
        ticked = os.path.join(data, "b.dat")
        with open(unticked, "wb") as file:
            file.write(UNTICKED)
        with open(ticked, "wb") as file:
            file.write(TICKED_BEFORE)

        server, display = start_xvfb()
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("QT_") and key not in ("WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update(DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
        os.environ.update(DISPLAY=f":{display}")
        os.environ.pop("XAUTHORITY", None)

        with open(log_path, "wb") as log:
            program = subprocess.Popen([program_path], cwd=data, env=env, stdout=log,
                                       stderr=subprocess.STDOUT)
        window = find_window(program, timeout=10)
        box = window_geometry(window)
        print(f"main window {window:#x} at {box[0]},{box[1]}, {box[2]}x{box[3]}")
        if box[2:] != CLIENT_SIZE:
            raise Failure(f"the main window is {box[2]}x{box[3]}, not {CLIENT_SIZE[0]}x{CLIENT_SIZE[1]}")
        if check_fixed_frame(window, minimise=True):
            print("ok: the main window asks for one size, a minimise box and no maximise box")

        # The second entry, b.dat: its check box, half a row into the row.
        click(window, FILE_LIST[0] + CHECK_INDICATOR_X, FILE_LIST[1] + 2 + ROW_HEIGHT + ROW_HEIGHT // 2)
        click(window, *FIX_SELECTED)

        content = wait_for_bytes(ticked, TICKED_AFTER, timeout=8)
        if content != TICKED_AFTER:
            if content == TICKED_BEFORE:
                if path_bytes(unticked) != UNTICKED:
                    raise Failure("a.dat was fixed instead of b.dat: the click ticked the wrong entry")
                raise Failure("b.dat was not written: the tick or the press of \"Fix Selected\" did not arrive")
            raise Failure(f"b.dat holds the wrong bytes:\n  expected {TICKED_AFTER!r}\n  got      {content!r}")
        if path_bytes(unticked) != UNTICKED:
            raise Failure(f"a.dat was not ticked but changed: {path_bytes(unticked)!r}")

        if screenshot_path:
            screenshot(window_geometry(window), screenshot_path)

        send_close_request(display, window)
        try:
            code = program.wait(timeout=5)
        except subprocess.TimeoutExpired as late:
            raise Failure("the program did not end within 5 s of its window being closed") from late
        if code != 0:
            raise Failure(f"the program ended with exit code {code}")
        if path_bytes(ticked) != TICKED_AFTER or path_bytes(unticked) != UNTICKED:
            raise Failure("a data file changed while the program closed")
        print("ok: b.dat fixed byte for byte, a.dat untouched, exit code 0")
        return 0
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}")
        print_program_output(log_path)
        return 1
    finally:
        for process in (program, server):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGKILL)
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--screenshot", help="save the main window after the fix as this PNG")
    arguments = parser.parse_args()
    missing = [tool for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"))
               if shutil.which(tool) is None]
    if missing:
        print("SKIP: the end-to-end check needs " + " and ".join(missing)
              + " (Debian packages xvfb, xdotool; scripts/deps.sh test installs them)")
        return SKIP
    return check(os.path.abspath(arguments.program), arguments.screenshot)


if __name__ == "__main__":
    sys.exit(main())
