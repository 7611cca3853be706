#!/usr/bin/env python3
"""The Windows program under Wine as a person meets it, on the session's display.

Run by gui_session.py (DISPLAY, WINEPREFIX and TULLOR_WINE set). In a fresh
data folder holding a.dat, b.dat, c.dat and a folder named folder.dat it:
- finds the main window by its title, its client area 552 x 406;
- turns "Prompt on Duplicate" on, ticks b.dat alone and presses "Fix
  Selected": Enter and Escape leave the duplicate question open, a typed
  letter and "Go" answer it, and b.dat is fixed byte for byte;
- the same for c.dat, whose question is closed by its close box, which
  keeps the initial; a.dat, never ticked, stays as it was;
- ticks folder.dat alone and presses "Fix Selected": an error box comes;
- opens About and closes it with a click on its version label;
- opens the folder browser, found by its title, and cancels it;
- chooses a.dat in the open dialog and fixes it with "Go!"; the text view's
  margin shows nothing of the dialog that closed over it, before and after;
- closes the main window and expects exit code 0.
Then it starts the program again and uses it by keyboard alone: Space turns
"Prompt on Duplicate" on, Enter on the focused "About" opens About and
Escape closes it; in the text view Tab types a tab and Ctrl+Tab moves to the
file list, where Space ticks the first entry at once; Down and Space tick
keys.dat, Enter on "Fix Selected" fixes both, and Tab and Enter on the
question's "Go" answer it.
Started with --help, -h or /?, it shows a box titled as the program
instead of the main window and ends with 0 once OK is pressed.
Then, with Wine drawing the window frames itself, it starts the program
again on b.dat, saves a screenshot of the main window showing it, and closes
About by its close box.

Usage: end_to_end.py PROGRAM [--screenshot FILE.png]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import fix_selected as desktop  # noqa: E402  the X helpers of the Linux end-to-end check

Failure = desktop.Failure
line = desktop.line
TITLE = desktop.TITLE
DUPLICATE_TITLE = "Select Duplicate Correction"
FOLDER_TITLE = "Select Your Tullor .DAT File Folder:"
OPEN_TITLE = "Open"
ABOUT_TITLE = "About Tullor Names"

CLIENT_SIZE = (552, 406)
PROMPT_ON_DUPLICATE = (8 + 8, 8 + 8)          # CheckBox1's box
FIX_SELECTED = (448 + 75 // 2, 30 + 17 // 2)  # Button5
ABOUT = (208 + 75 // 2, 32 + 25 // 2)         # Button4
OPEN = (8 + 75 // 2, 32 + 25 // 2)            # Button3
GO = (108 + 75 // 2, 32 + 25 // 2)            # Button1
CHANGE_DIR = (360 + 75 // 2, 30 + 17 // 2)    # Button2
FILE_LIST = (304, 96)                         # CheckListBox1
CHECK_MARK_X = 10                             # the check box of an entry
FIRST_ROW_Y = 8                               # the middle of the first entry
ROW_HEIGHT = 15
DUPLICATE_GO = (204 + 23 // 2, 26 + 22 // 2)  # TForm2's Button2
VERSION_LABEL = (112 + 71 // 2, 32 + 14 // 2)  # TForm3's Label2
CLOSE_BOX = (13, 11)  # the middle of the close box, from the frame's top right
MEMO_CLIENT = (8 + 2, 72 + 2)  # Memo1's client area, inside its sunken edge
MEMO_MARGIN = (4, 300)         # the strip left of its text, above the scroll bar

HEADING = line("No.", "Name", "Inn")
# Each ticked file asks once: b.dat's question is answered by typing W and
# pressing "Go", c.dat's by the close box, which keeps the initial.
ANSWERED_BEFORE = (HEADING + b"\r\n"
                   + line("00001", "Jmith, Sohn", "123") + b"\n"
                   + line("00002", "Tmith, Tam", "456"))
ANSWERED_AFTER = (HEADING + b"\r\n"
                  + line("00001", "Smith, John", "123") + b"\r\n"
                  + line("00002", "Wmith, Wam", "456") + b"\r\n")
CLOSED_BEFORE = (HEADING + b"\r\n"
                 + line("00003", "Kones, Kate", "789") + b"\r"
                 + line("00004", "Bones, Jarah", "321") + b"\r\n")
CLOSED_AFTER = (HEADING + b"\r\n"
                + line("00003", "Kones, Kate", "789") + b"\r\n"
                + line("00004", "Jones, Barah", "321") + b"\r\n")
UNTICKED = HEADING + b"\r\n" + line("00005", "Drown, Bavid", "654") + b"\r\n"
OPENED_AFTER = HEADING + b"\r\n" + line("00005", "Brown, David", "654") + b"\r\n"
KEYS_BEFORE = (HEADING + b"\r\n" + line("00006", "Kones, Kate", "987") + b"\r\n"
               + line("00007", "Bones, Jarah", "988") + b"\r\n")
KEYS_AFTER = (HEADING + b"\r\n" + line("00006", "Kones, Kate", "987") + b"\r\n"
              + line("00007", "Jones, Barah", "988") + b"\r\n")
ROWS = {"a.dat": 0, "b.dat": 1, "c.dat": 2, "folder.dat": 3, "keys.dat": 4}

X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"


def xdotool(*arguments):
    done = desktop.run("xdotool", *arguments)
    if done.returncode != 0:
        raise Failure(f"xdotool {' '.join(arguments)} failed: {done.stderr.strip()}")
    return done.stdout


def visible_windows(title):
    found = desktop.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$")
    return [int(window) for window in found.stdout.split()]


def wait_for_window(title, timeout, besides=()):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        windows = [window for window in visible_windows(title) if window not in besides]
        if windows:
            return windows[0]
        time.sleep(0.1)
    raise Failure(f'no window "{title}" came within {timeout} s')


def wait_until_gone(window, title, timeout):
    deadline = time.monotonic() + timeout
    while window in visible_windows(title):
        if time.monotonic() > deadline:
            raise Failure(f'the window "{title}" is still open after {timeout} s')
        time.sleep(0.1)


def press(window, key):
    """A key press as the keyboard gives it, with the pointer over `window`."""
    box = desktop.window_geometry(window)
    xdotool("mousemove", str(box[0] + box[2] // 2), str(box[1] + box[3] // 2))
    time.sleep(0.2)
    xdotool("key", key)
    time.sleep(0.3)


def tick(window, row):
    desktop.click(window, FILE_LIST[0] + CHECK_MARK_X, FILE_LIST[1] + FIRST_ROW_Y + row * ROW_HEIGHT)
    time.sleep(0.2)


def start_program(program, data, log, *arguments):
    wine = os.environ["TULLOR_WINE"]
    return subprocess.Popen([wine, program, *arguments], cwd=data, stdout=log,
                            stderr=subprocess.STDOUT)


def set_wine_draws_frames(on):
    wine = os.environ["TULLOR_WINE"]
    if on:
        command = ["reg", "add", X11_DRIVER_KEY, "/v", "Managed", "/d", "N", "/f"]
    else:
        command = ["reg", "delete", X11_DRIVER_KEY, "/v", "Managed", "/f"]
    subprocess.run([wine, *command], stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                   check=False)


def close_main_window(program, window, display):
    desktop.send_close_request(display, window)
    try:
        code = program.wait(timeout=10)
    except subprocess.TimeoutExpired as late:
        raise Failure("the program did not end within 10 s of its window being closed") from late
    if code != 0:
        raise Failure(f"the program ended with exit code {code}")


def expect_bytes(path, expected):
    content = desktop.wait_for_bytes(path, expected, timeout=10)
    if content != expected:
        name = os.path.basename(path)
        raise Failure(f"{name} holds the wrong bytes:\n  expected {expected!r}\n  got      {content!r}")


def expect_clean_margin(window, when):
    """The strip of Memo1 left of its text holds the window colour alone."""
    time.sleep(0.5)  # the repaint after the dialog
    with tempfile.TemporaryDirectory() as folder:
        shot = os.path.join(folder, "window.png")
        taken = desktop.run("import", "-window", "root", "-crop",
                            "{2}x{3}+{0}+{1}".format(*desktop.window_geometry(window)), "+repage",
                            shot, timeout=10)
        if taken.returncode != 0:
            raise Failure(f"no screenshot of the main window: {taken.stderr.strip()}")
        left, top = MEMO_CLIENT
        colours = desktop.run("convert", shot, "-crop", f"{MEMO_MARGIN[0]}x{MEMO_MARGIN[1]}+{left}+{top}",
                              "+repage", "-unique-colors", "txt:-", timeout=10)
    found = [text.split()[2] for text in colours.stdout.splitlines()[1:]]
    if found != ["#FFFFFF"]:
        raise Failure(f"the text view's margin {when} holds {found}, not the window colour alone")


def fix_only(window, data, ticks):
    """Changes the ticks of the file list to `ticks` and presses "Fix Selected"."""
    for name in ticks:
        tick(window, ROWS[name])
    desktop.click(window, *FIX_SELECTED)


def fix_and_check(program, display, data):
    def path(name):
        return os.path.join(data, name)
    window = desktop.find_window(program, timeout=30)
    box = desktop.window_geometry(window)
    print(f"main window {window:#x} at {box[0]},{box[1]}, {box[2]}x{box[3]}")
    if box[2:] != CLIENT_SIZE:
        raise Failure(f"the main window is {box[2]}x{box[3]}, not {CLIENT_SIZE[0]}x{CLIENT_SIZE[1]}")
    desktop.click(window, *PROMPT_ON_DUPLICATE)

    fix_only(window, data, ["b.dat"])
    question = wait_for_window(DUPLICATE_TITLE, timeout=10)
    for key in ("Return", "Escape"):
        press(question, key)
        if question not in visible_windows(DUPLICATE_TITLE):
            raise Failure(f"{key} closed the duplicate question")
    press(question, "W")  # the initial is selected: typing replaces it
    desktop.click(question, *DUPLICATE_GO)
    wait_until_gone(question, DUPLICATE_TITLE, timeout=5)
    expect_bytes(path("b.dat"), ANSWERED_AFTER)
    print("ok: Enter and Escape left the question open; W and \"Go\" fixed b.dat")

    fix_only(window, data, ["b.dat", "c.dat"])  # b.dat off, c.dat on
    question = wait_for_window(DUPLICATE_TITLE, timeout=10)
    desktop.send_close_request(display, question)  # what the close box sends
    wait_until_gone(question, DUPLICATE_TITLE, timeout=5)
    expect_bytes(path("c.dat"), CLOSED_AFTER)
    print("ok: the close box kept the initial in c.dat")

    fix_only(window, data, ["c.dat", "folder.dat"])  # c.dat off, folder.dat on
    error_box = wait_for_window(TITLE, timeout=10, besides=(window,))
    if desktop.window_geometry(error_box)[2:] == CLIENT_SIZE:
        raise Failure("a second main window came instead of the error box")
    press(error_box, "Return")  # its one button, OK
    wait_until_gone(error_box, TITLE, timeout=5)
    for name, expected in (("a.dat", UNTICKED), ("b.dat", ANSWERED_AFTER), ("c.dat", CLOSED_AFTER)):
        if desktop.path_bytes(path(name)) != expected:
            raise Failure(f"{name} changed although it was not ticked")
    print("ok: an error box for folder.dat, closed by OK; the other files untouched")

    desktop.click(window, *ABOUT)
    about = wait_for_window(ABOUT_TITLE, timeout=10)
    desktop.click(about, *VERSION_LABEL)
    wait_until_gone(about, ABOUT_TITLE, timeout=5)
    print("ok: About opened and closed by a click on its version label")

    desktop.click(window, *CHANGE_DIR)
    browser = wait_for_window(FOLDER_TITLE, timeout=20)
    press(browser, "Escape")
    wait_until_gone(browser, FOLDER_TITLE, timeout=10)
    print("ok: the folder browser came with its title and went on Escape")

    desktop.click(window, *OPEN)
    dialog = wait_for_window(OPEN_TITLE, timeout=20)
    press(dialog, "ctrl+a")
    xdotool("type", "--delay", "50", "a.dat")
    press(dialog, "Return")
    wait_until_gone(dialog, OPEN_TITLE, timeout=10)
    expect_clean_margin(window, "once a.dat was chosen in the open dialog")
    desktop.click(window, *GO)
    expect_bytes(path("a.dat"), OPENED_AFTER)
    expect_clean_margin(window, "after \"Go!\"")
    print("ok: a.dat chosen in the open dialog and fixed by \"Go!\"; the text view's margin clean")
    close_main_window(program, window, display)
    print("ok: the program ended with exit code 0")


def by_keyboard(program_path, data, log):
    """A fresh run used with the keys alone; a.dat, fixed before, is fixed back."""
    program = start_program(program_path, data, log)
    try:
        window = desktop.find_window(program, timeout=30)
        press(window, "space")  # the focus starts on "Prompt on Duplicate"
        for key in ("Tab", "Tab", "Tab", "Return"):  # Go!, Open, About
            press(window, key)
        about = wait_for_window(ABOUT_TITLE, timeout=10)
        press(about, "Escape")
        wait_until_gone(about, ABOUT_TITLE, timeout=5)
        print("ok: Enter on the focused \"About\" opened About, Escape closed it")

        # Into the text view, where Tab types; Ctrl+Tab leaves for the list.
        for key in ("Tab", "Tab", "ctrl+Tab", "space", "Down", "Down", "Down", "Down", "space"):
            press(window, key)
        for key in ("Tab", "Tab", "Tab", "Tab", "Return"):  # ... "Fix Selected"
            press(window, key)
        question = wait_for_window(DUPLICATE_TITLE, timeout=10)
        for key in ("Tab", "Return"):
            press(question, key)
        wait_until_gone(question, DUPLICATE_TITLE, timeout=5)
        expect_bytes(os.path.join(data, "keys.dat"), KEYS_AFTER)
        expect_bytes(os.path.join(data, "a.dat"), UNTICKED)
        print("ok: by keyboard, a.dat and keys.dat ticked and fixed, the question answered")
        close_main_window(program, window, int(os.environ["DISPLAY"].lstrip(":")))
    finally:
        if program.poll() is None:
            program.send_signal(signal.SIGKILL)
            program.wait()


def usage_box_and_check(program_path, data, log):
    """Asked for its usage, the window program, with no console to print to,
    shows it in a box, opens no main window, and ends."""
    for asking in ("--help", "-h", "/?"):
        program = start_program(program_path, data, log, asking)
        try:
            box = wait_for_window(TITLE, timeout=30)
            if desktop.window_geometry(box)[2:] == CLIENT_SIZE:
                raise Failure(f"{asking}: the main window came instead of the usage box")
            press(box, "Return")  # its one button, OK
            code = program.wait(timeout=10)
        finally:
            if program.poll() is None:
                program.send_signal(signal.SIGKILL)
                program.wait()
        if code != 0:
            raise Failure(f"{asking}: the program ended with exit code {code}")
    print("ok: --help, -h and /? show the usage in a box and end with 0")


def screenshot_with_frames(program_path, display, data, log, target):
    """Wine draws the frames itself here, as there is no window manager."""
    set_wine_draws_frames(True)
    # Given a data file, the program opens it at start.
    program = start_program(program_path, data, log, "b.dat")
    try:
        window = desktop.find_window(program, timeout=30)
        time.sleep(1)
        if target:
            desktop.screenshot(desktop.window_geometry(window), target)
        # The X window holds the frame too: equal borders, the title bar above.
        _, _, width, height = desktop.window_geometry(window)
        border = (width - CLIENT_SIZE[0]) // 2
        top = height - CLIENT_SIZE[1] - border
        desktop.click(window, border + ABOUT[0], top + ABOUT[1])
        about = wait_for_window(ABOUT_TITLE, timeout=10)
        x, y, width, _ = desktop.window_geometry(about)
        # The close box: the last button of the title bar, at its right end.
        xdotool("mousemove", str(x + width - CLOSE_BOX[0]), str(y + CLOSE_BOX[1]), "click", "1")
        wait_until_gone(about, ABOUT_TITLE, timeout=5)
        print("ok: About closed by its close box")
        close_main_window(program, window, display)
    finally:
        if program.poll() is None:
            program.send_signal(signal.SIGKILL)
            program.wait()
        set_wine_draws_frames(False)


def check(program_path, screenshot_path):
    work = tempfile.mkdtemp(prefix="tullor-win32-e2e-")
    program = None
    log_path = os.path.join(work, "program.log")
    display = int(os.environ["DISPLAY"].lstrip(":"))
    try:
        data = os.path.join(work, "data")
        os.mkdir(data)
        for name, content in (("a.dat", UNTICKED), ("b.dat", ANSWERED_BEFORE),
                              ("c.dat", CLOSED_BEFORE), ("keys.dat", KEYS_BEFORE)):
            with open(os.path.join(data, name), "wb") as file:
                file.write(content)
        os.mkdir(os.path.join(data, "folder.dat"))
        with open(log_path, "wb") as log:
            program = start_program(program_path, data, log)
            fix_and_check(program, display, data)
            by_keyboard(program_path, data, log)
            usage_box_and_check(program_path, data, log)
            screenshot_with_frames(program_path, display, data, log, screenshot_path)
        return 0
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}")
        desktop.print_program_output(log_path)
        return 1
    finally:
        if program is not None and program.poll() is None:
            program.send_signal(signal.SIGKILL)
            program.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--screenshot", help="save the main window, with its frame, as this PNG")
    arguments = parser.parse_args()
    if shutil.which("xdotool") is None:
        print("SKIP: the end-to-end check needs xdotool (scripts/deps.sh windows installs it)")
        return 77
    return check(os.path.abspath(arguments.program), arguments.screenshot)


if __name__ == "__main__":
    sys.exit(main())
