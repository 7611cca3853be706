#!/usr/bin/env python3
"""The committed icons are what the icon script draws: every file it writes
matches the one in resources/ byte for byte, so no size was edited or scaled
by hand, and no size was left behind when the drawing changed.

Usage: check_icons.py MAKE_ICON_SCRIPT RESOURCES_FOLDER
"""
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    script, resources = sys.argv[1], Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([sys.executable, script, scratch], check=True)
        drawn = sorted(p.relative_to(scratch) for p in Path(scratch).rglob("*") if p.is_file())
        stale = [str(name) for name in drawn
                 if not (resources / name).is_file()
                 or (resources / name).read_bytes() != Path(scratch, name).read_bytes()]
    if stale:
        print("not as scripts/make-icon.py draws them (run it and commit the result): "
              + ", ".join(stale))
        return 1
    print(f"ok: {len(drawn)} icon files as drawn")
    return 0


if __name__ == "__main__":
    sys.exit(main())
