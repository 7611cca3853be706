#!/usr/bin/env python3
"""The layers of src/ as the build keeps them: each folder's #include lines
may name only its own headers and those of the layers below it, so that an
arrow up (the core including the behaviour layer, a front end including
another's code) fails this test instead of compiling.

check_layers.py SRC          checks the tree SRC
check_layers.py --self-test  shows on a planted tree that an arrow up fails
"""
import pathlib
import re
import sys
import tempfile

# What each folder of src/ may include, its own headers aside. "tullor" is
# the generated version header.
ALLOWED = {
    "correction": set(),
    "hardening": set(),
    "behaviour": {"correction"},
    "cli": {"correction", "tullor"},
    "ui": {"behaviour", "correction", "tullor"},
    "win32ui": {"behaviour", "correction", "tullor"},
    "app": {"ui", "cli", "behaviour", "correction", "tullor"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')


def arrows_up(src):
    """(file, line number, the layer it names) for every include the table refuses."""
    found = []
    for layer, allowed in ALLOWED.items():
        for path in sorted((src / layer).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                named = match.group(1)
                if named != layer and named not in allowed:
                    found.append((path.relative_to(src), number, named))
    return found


def check(src):
    found = arrows_up(src)
    for path, number, named in found:
        print(f"{path}:{number}: includes {named}/, which {path.parts[0]} may not see",
              file=sys.stderr)
    return 1 if found else 0


def self_test():
    """The checker itself: a clean tree passes, each planted arrow fails."""
    plants = [
        ("correction/DataFolder.cpp", '#include "behaviour/Options.h"', "behaviour"),
        ("behaviour/MainWindow.cpp", '#include "ui/Home.h"', "ui"),
        ("ui/Home.cpp", '#include "win32ui/Form.h"', "win32ui"),
        ("cli/Fix.cpp", '#include "behaviour/ErrorGuard.h"', "behaviour"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        src = pathlib.Path(root)
        for layer in ALLOWED:
            (src / layer).mkdir()
        (src / "ui" / "Home.cpp").write_text('#include "behaviour/MainWindow.h"\n')
        if arrows_up(src):
            print("self-test: a clean tree was refused", file=sys.stderr)
            failures += 1
        for name, line, layer in plants:
            planted = src / name
            before = planted.read_text() if planted.exists() else ""
            planted.write_text(before + line + "\n")
            if [found[2] for found in arrows_up(src)] != [layer]:
                print(f"self-test: {line} in {name} was not refused", file=sys.stderr)
                failures += 1
            planted.write_text(before)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(check(pathlib.Path(sys.argv[1])))
