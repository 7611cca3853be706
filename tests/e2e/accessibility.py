#!/usr/bin/env python3
"""The real program as a screen reader meets it, through the Linux
accessibility bus (AT-SPI), on a virtual X display and a D-Bus session of
its own.

Starts tullor-names on a.dat in a data folder also holding b.dat and a
folder named folder.dat, and reads the tree of each window:
- the main window: a frame of the controls it shows (of the two text views
  only the one in use); every control with its role and name, the text
  view described by its file and line count, the file list labelled by its
  heading and its entries check boxes, each in its place on screen, ticked
  through their action;
- the duplicate question: its reply labelled by "New", the name by
  "Current Name:"; answered by its "Go";
- the error box for folder.dat: an alert that reads its text;
- About: its texts, its frame's hints (one size, no minimise or maximise
  box); closed by a click.
Then starts it again, windows scaled by 1.5 (QT_SCALE_FACTOR), on a file
for the read-only view: every place is in the screen's pixels, where X has
the window, and the view is read-only and says so.

Usage: accessibility.py PROGRAM
Exits 77 (skipped) when Xvfb is not installed or the bus cannot start.
"""
import importlib
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Debian's pyatspi is installed for the system's Python, which need not be
# the first python3 on the path. It is imported once the session bus is
# set, which it reads when it starts.
SYSTEM_PYTHON = "/usr/bin/python3"
if importlib.util.find_spec("pyatspi") is None:
    if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and \
            os.path.exists(SYSTEM_PYTHON):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])
    print("FAIL: python3-pyatspi is not installed (scripts/deps.sh test installs it)")
    sys.exit(1)
pyatspi = None  # the module, once imported
GLib = None  # its errors' module, imported with it

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fix_selected as desktop  # noqa: E402  the X helpers of the end-to-end check

SKIP = 77
Failure = desktop.Failure
TITLE = desktop.TITLE
line = desktop.line

DUPLICATE = (desktop.HEADING + b"\r\n"
             + line("00001", "Tmith, Tam", "456") + b"\r\n"
             + line("00002", "Bones, Jarah", "789") + b"\r\n")
OTHER = desktop.UNTICKED

# The main window's controls as a screen reader lists them, in order.
MAIN_CONTROLS = [
    ("check box", "Prompt on Duplicate"),
    ("check box", "Auto Encrypt"),
    ("check box", "Auto Fix"),
    ("push button", "Open"),
    ("push button", "Go!"),
    ("push button", "About"),
    ("text", "Data file"),
    ("frame", "Select .DAT files to Fix"),
    ("label", "Select .DAT files to Fix"),
    ("label", "Directory"),
    ("push button", "Change Dir"),
    ("push button", "Fix Selected"),
    ("label", None),  # the folder's path: any name but none
    ("list", "Select .DAT files to Fix"),
]
# Enough lines for the read-only view.
LARGE = b"".join(line(f"{i:05}", "Jmith, Sohn", "123") + b"\r\n" for i in range(120_000))


def wait_for(what, find, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    raise Failure(f"{what} did not come within {timeout} s")


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def has_state(accessible, state):
    return accessible.getState().contains(state)


def labelled_by(accessible):
    return [relation.getTarget(i).name for relation in accessible.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(relation.getNTargets())]


def act(accessible, name):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        raise Failure(f'{accessible.getRoleName()} "{accessible.name}" has no action {name}: {names}')
    action.doAction(names.index(name))


def find_application(program, ended=()):
    """The program's application on the bus; not one of the processes
    `ended` (the window process, a child of the program), which the bus
    may still list for a while."""
    def application():
        if program.poll() is not None:
            raise Failure(f"the program ended with exit code {program.returncode}")
        desktop_node = pyatspi.Registry.getDesktop(0)
        for app in children(desktop_node):
            if app is not None and app.name == TITLE and app.childCount > 0 \
                    and app.get_process_id() not in ended:
                return app
        return None
    return wait_for("the program on the accessibility bus", application, timeout=20)


def is_showing(window, role, name):
    """Whether `window` is a shown one of that role and name; a window that
    closes while it is looked at is not."""
    try:
        return window is not None and window.getRoleName() == role and window.name == name \
            and has_state(window, pyatspi.STATE_SHOWING)
    except GLib.GError:
        return False


def top_window(app, role, name):
    def find():
        return next((window for window in children(app) if is_showing(window, role, name)), None)
    return wait_for(f'the {role} "{name}"', find)


def gone(app, role, name):
    def find():
        return not any(is_showing(window, role, name) for window in children(app))
    wait_for(f'the {role} "{name}" to close', find)


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def control(window, role, name):
    for child in descendants(window):
        if child.getRoleName() == role and child.name == name:
            return child
    raise Failure(f'no {role} "{name}" in "{window.name}"')


def expect(condition, message):
    if not condition:
        raise Failure(message)


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def check_entries_placed(files, entries):
    """Each entry has a place of its own on screen, inside the list, one
    under the other."""
    list_x, list_y, list_width, list_height = extents(files)
    places = [extents(entry) for entry in entries]
    inside = all(w > 0 and h > 0 and list_x <= x and x + w <= list_x + list_width
                 and list_y <= y and y + h <= list_y + list_height for x, y, w, h in places)
    stacked = all(below[1] >= above[1] + above[3] for above, below in zip(places, places[1:]))
    expect(inside and stacked, f"the entries are at {places}, in a list at {extents(files)}")


def check_main_window(app):
    frame = top_window(app, "frame", TITLE)
    shown = [(child.getRoleName(), child.name) for child in children(frame)]
    matches = len(shown) == len(MAIN_CONTROLS) and all(
        role == shown_role and (name == shown_name if name else shown_name)
        for (role, name), (shown_role, shown_name) in zip(MAIN_CONTROLS, shown))
    expect(matches, f"the main window's controls are\n  {shown}\nnot\n  {MAIN_CONTROLS}")
    memo = control(frame, "text", "Data file")
    expect(memo.description == "a.dat, 3 lines",
           f'the text view is described as "{memo.description}", not "a.dat, 3 lines"')
    files = control(frame, "list", "Select .DAT files to Fix")
    expect(labelled_by(files) == ["Select .DAT files to Fix"],
           f"the file list is labelled by {labelled_by(files)}")
    entries = children(files)
    expect([(entry.getRoleName(), entry.name) for entry in entries]
           == [("check box", "a.dat"), ("check box", "b.dat"), ("check box", "folder.dat")],
           f"the file list's entries are {[(e.getRoleName(), e.name) for e in entries]}")
    check_entries_placed(files, entries)
    act(entries[1], "Toggle")
    wait_for("b.dat to read as ticked", lambda: has_state(entries[1], pyatspi.STATE_CHECKED))
    act(entries[1], "Toggle")
    wait_for("b.dat to read as unticked", lambda: not has_state(entries[1], pyatspi.STATE_CHECKED))
    print("ok: the main window is a frame whose controls all have a role and a name; "
          "the entries are check boxes")
    return frame, entries


def check_duplicate_question(app, frame, entries):
    act(control(frame, "check box", "Prompt on Duplicate"), "Toggle")
    act(entries[0], "Toggle")
    act(control(frame, "push button", "Fix Selected"), "Press")
    question = top_window(app, "dialog", "Select Duplicate Correction")
    reply = control(question, "text", "New")
    expect(labelled_by(reply) == ["New"], f'the reply is labelled by {labelled_by(reply)}')
    name = control(question, "label", "Tam Tmith")
    expect(labelled_by(name) == ["Current Name:"], f'the name is labelled by {labelled_by(name)}')
    act(control(question, "push button", "Go"), "Press")
    gone(app, "dialog", "Select Duplicate Correction")
    act(entries[0], "Toggle")
    print('ok: the duplicate question\'s reply is labelled by "New", the name by "Current Name:"')


def check_error_box(app, frame, entries):
    act(entries[2], "Toggle")
    act(control(frame, "push button", "Fix Selected"), "Press")
    box = top_window(app, "alert", TITLE)
    texts = [child.name for child in descendants(box)]
    expect(any(text.endswith("is a folder, not a data file.") for text in texts),
           f"the error box reads {texts}")
    act(control(box, "push button", "OK"), "Press")
    gone(app, "alert", TITLE)
    print("ok: the error box is an alert that reads its text")


def check_about(app, frame):
    act(control(frame, "push button", "About"), "Press")
    about = top_window(app, "dialog", "About Tullor Names")
    texts = [child.name for child in children(about) if child.getRoleName() == "label"]
    for text in ("Tullor Names Utility", "Version 1.0.0", "Build:  January 9, 2001"):
        expect(text in texts, f'About does not read "{text}": {texts}')
    windows = desktop.run("xdotool", "search", "--onlyvisible", "--name",
                          "^About Tullor Names$").stdout.split()
    expect(len(windows) == 1, f"xdotool finds {len(windows)} About windows")
    framed = desktop.check_fixed_frame(int(windows[0]), minimise=False)
    box = about.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    desktop.run("xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + 4), "click", "1")
    gone(app, "dialog", "About Tullor Names")
    print("ok: About reads its texts" + (", and asks for one size and no minimise or maximise box"
                                         if framed else ""))


def check_scaled_read_only_view(app, program):
    frame = top_window(app, "frame", TITLE)
    window = desktop.find_window(program, 10)
    expect(extents(frame) == desktop.window_geometry(window),
           f"the main window is at {extents(frame)} on the bus, "
           f"at {desktop.window_geometry(window)} on the screen")
    files = control(frame, "list", "Select .DAT files to Fix")
    check_entries_placed(files, children(files))
    views = [child for child in children(frame) if child.getRoleName() == "text"]
    expect(len(views) == 1, f"the main window shows {len(views)} text views")
    view = views[0]
    expect(view.description == "large.dat, 120000 lines, read-only",
           f'the read-only view is described as "{view.description}"')
    expect(has_state(view, pyatspi.STATE_READ_ONLY) and not has_state(view, pyatspi.STATE_EDITABLE),
           "the read-only view does not read as read-only")
    print("ok: scaled by 1.5, every place is in the screen's pixels; "
          "the read-only view says it is read-only")


def start_session_bus(runtime):
    """A D-Bus session of our own; the accessibility bus is started on it
    when first asked for. Returns the process and its address, or None."""
    if shutil.which("dbus-daemon") is None:
        return None, None
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           env=dict(os.environ, XDG_RUNTIME_DIR=runtime), start_new_session=True)
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        bus.wait()
        return None, None
    return bus, address


def bus_answers():
    """Whether the accessibility bus started: the registry lists the desktop."""
    try:
        return pyatspi.Registry.getDesktop(0) is not None
    except Exception:  # pylint: disable=broad-except  any failure to reach it
        return False


def check(program_path):
    work = tempfile.mkdtemp(prefix="tullor-a11y-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    xvfb = bus = program = None
    log_path = os.path.join(work, "program.log")
    try:
        xvfb, display = desktop.start_xvfb()
        bus, address = start_session_bus(runtime)
        if bus is None:
            print("SKIP: no D-Bus session could be started (dbus-daemon)")
            return SKIP
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=address, DISPLAY=f":{display}",
                          XDG_RUNTIME_DIR=runtime)
        global pyatspi, GLib  # pylint: disable=global-statement
        pyatspi = importlib.import_module("pyatspi")
        GLib = importlib.import_module("gi.repository.GLib")
        if not bus_answers():
            print("SKIP: the accessibility bus did not start (at-spi2-core)")
            return SKIP
        data = os.path.join(work, "data")
        os.mkdir(data)
        for name, content in (("a.dat", DUPLICATE), ("b.dat", OTHER)):
            with open(os.path.join(data, name), "wb") as file:
                file.write(content)
        os.mkdir(os.path.join(data, "folder.dat"))
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        with open(log_path, "wb") as log:
            program = subprocess.Popen([program_path, "a.dat"], cwd=data, env=env, stdout=log,
                                       stderr=subprocess.STDOUT)
        app = find_application(program)
        frame, entries = check_main_window(app)
        check_duplicate_question(app, frame, entries)
        check_error_box(app, frame, entries)
        check_about(app, frame)
        ended = {app.get_process_id()}
        program.terminate()  # passed on to the window, which a kill would leave behind
        program.wait(timeout=10)

        large = os.path.join(work, "large")
        os.mkdir(large)
        for name, content in (("large.dat", LARGE), ("other.dat", OTHER)):
            with open(os.path.join(large, name), "wb") as file:
                file.write(content)
        with open(log_path, "ab") as log:
            program = subprocess.Popen([program_path, "large.dat"], cwd=large,
                                       env=dict(env, QT_SCALE_FACTOR="1.5"), stdout=log,
                                       stderr=subprocess.STDOUT)
        check_scaled_read_only_view(find_application(program, ended), program)
        return 0
    except Failure as failure:
        print(f"FAIL: {failure}")
        desktop.print_program_output(log_path)
        return 1
    finally:
        for process in (program, xvfb):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        if bus is not None:
            # The accessibility bus and its registry were started by it.
            os.killpg(bus.pid, signal.SIGTERM)
            bus.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        print("usage: accessibility.py PROGRAM", file=sys.stderr)
        return 2
    if shutil.which("Xvfb") is None:
        print("SKIP: the accessibility check needs Xvfb (scripts/deps.sh test installs it)")
        return SKIP
    return check(os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    sys.exit(main())
