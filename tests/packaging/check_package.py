#!/usr/bin/env python3
"""Builds the Debian package from a configured build folder and checks it the
way the desktop and the archive do: lintian reports no error, no warning and
(pedantic, with information tags) nothing about hardening or unneeded
sections, hardening-check passes the program, the desktop entry and the
AppStream description validate, every icon the menu entry names is there at
every size, the changelog, the description and the package agree on the
version, the licence is MIT wherever it is named, and the package recommends
what the program needs on a Wayland session.

Usage: check_package.py CPACK_COMMAND CPACK_CONFIG
"""
import configparser
import gzip
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from shutil import which

TOOLS = ("lintian", "hardening-check", "appstreamcli", "desktop-file-validate", "dpkg-deb",
         "dpkg-parsechangelog")
# Tags an archive would ask the build about; any of them fails the package.
BUILD_TAGS = ("hardening-", "binary-has-unneeded-section")
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


class Failure(Exception):
    pass


def run(*command, cwd=None):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    if done.returncode != 0:
        raise Failure(f"{' '.join(command)} ended with status {done.returncode}:\n{done.stdout}")
    return done.stdout


def build_package(cpack, config, folder):
    run(cpack, "--config", config, "-G", "DEB", "-B", str(folder))
    packages = sorted(folder.glob("*.deb"))
    if len(packages) != 1:
        raise Failure(f"cpack made {len(packages)} packages in {folder}, not one")
    return packages[0]


def check_lintian(package):
    # Other informational tags are advice; errors and warnings fail the package.
    report = run("lintian", "--fail-on", "error,warning", "--pedantic", "-I", str(package))
    print(report, end="")
    flagged = [row for row in report.splitlines() if any(tag in row for tag in BUILD_TAGS)]
    if flagged:
        raise Failure("lintian reports the build:\n" + "\n".join(flagged))


def check_hardening(root):
    # Control flow protection is asked of the compiler, but Debian 12's C
    # start files carry no IBT/SHSTK mark, so no program linked there has it.
    print(run("hardening-check", "--nocfprotection", str(root / "usr/bin/tullor-names")), end="")


def check_relations(package):
    recommends = run("dpkg-deb", "--field", str(package), "Recommends")
    if "qt6-wayland" not in recommends:
        raise Failure(f"the package does not recommend qt6-wayland: Recommends: {recommends}")


def check_licence(root, metainfo):
    copyright_file = (root / "usr/share/doc/tullor-names/copyright").read_text(encoding="utf-8")
    licence = ElementTree.parse(metainfo).findtext("project_license")
    if "\nLicense: MIT\n" not in copyright_file or "Permission is hereby granted" not in copyright_file:
        raise Failure("the copyright file does not give the MIT licence")
    if licence != "MIT":
        raise Failure(f"the metainfo's project_license is {licence}, not MIT")


def check_desktop_files(root):
    entries = sorted(root.glob("usr/share/applications/*.desktop"))
    metainfo = sorted(root.glob("usr/share/metainfo/*.metainfo.xml"))
    if len(entries) != 1 or len(metainfo) != 1:
        raise Failure(f"expected one desktop entry and one metainfo file, found {entries} and {metainfo}")
    print(run("desktop-file-validate", str(entries[0])), end="")
    print(run("appstreamcli", "validate", "--no-net", str(metainfo[0])), end="")
    # The tree check also finds the desktop entry the description launches.
    print(run("appstreamcli", "validate-tree", "--no-net", str(root)), end="")
    return entries[0], metainfo[0]


def png_size(path):
    header = path.read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise Failure(f"{path} is not a PNG image")
    return struct.unpack(">II", header[16:24])


def check_icons(root, entry):
    desktop = configparser.ConfigParser(interpolation=None)
    desktop.read(entry, encoding="utf-8")
    name = desktop["Desktop Entry"]["Icon"]
    theme = root / "usr/share/icons/hicolor"
    for size in ICON_SIZES:
        icon = theme / f"{size}x{size}/apps/{name}.png"
        if not icon.is_file():
            raise Failure(f"the menu entry's icon {name} has no {size} px image ({icon})")
        if png_size(icon) != (size, size):
            raise Failure(f"{icon} is {png_size(icon)} px, not {size} px")
    scalable = theme / f"scalable/apps/{name}.svg"
    if not scalable.is_file():
        raise Failure(f"the menu entry's icon {name} has no scalable image ({scalable})")
    ElementTree.parse(scalable)


def check_versions(package, root, metainfo):
    version = run("dpkg-deb", "--field", str(package), "Version").strip()
    with tempfile.TemporaryDirectory() as scratch:
        changelog = Path(scratch, "changelog")
        changelog.write_bytes(
            gzip.decompress((root / "usr/share/doc/tullor-names/changelog.gz").read_bytes()))
        logged = run("dpkg-parsechangelog", "-l", str(changelog), "-S", "Version").strip()
    released = ElementTree.parse(metainfo).find("releases/release").get("version")
    if not version == logged == released:
        raise Failure(f"versions differ: package {version}, changelog {logged}, metainfo {released}")


def main():
    cpack, config = sys.argv[1:3]
    missing = [tool for tool in TOOLS if which(tool) is None]
    if missing:
        print(f"missing: {', '.join(missing)} (scripts/deps.sh test installs them)")
        return 1
    with tempfile.TemporaryDirectory() as scratch:
        try:
            package = build_package(cpack, config, Path(scratch, "out"))
            root = Path(scratch, "root")
            run("dpkg-deb", "--extract", str(package), str(root))
            check_lintian(package)
            check_hardening(root)
            check_relations(package)
            entry, metainfo = check_desktop_files(root)
            check_icons(root, entry)
            check_versions(package, root, metainfo)
            check_licence(root, metainfo)
        except Failure as failure:
            print(f"FAILED: {failure}")
            return 1
    print(f"ok: {package.name} lints clean, is hardened and MIT-licensed, its desktop "
          "files validate, its icons are complete")
    return 0


if __name__ == "__main__":
    sys.exit(main())
