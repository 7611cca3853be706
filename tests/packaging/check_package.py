#!/usr/bin/env python3
"""Builds the Debian package from a configured build folder and checks it the
way the desktop and the archive do: lintian reports no error, no warning and
(pedantic, with information tags) nothing about hardening or unneeded
sections, hardening-check passes the program, the desktop entry and the
AppStream description validate, file managers offer the program for .dat
files (through a type of its own, a kind of text/plain, that the menu entry
lists) and nothing else changes type or default, every icon the menu entry
names is there at every size, the changelog, the description and the package agree on the
version, the licence is MIT wherever it is named, and the package recommends
what the program needs on a Wayland session.

Usage: check_package.py CPACK_COMMAND CPACK_CONFIG
"""
import configparser
import gzip
import struct
import subprocess
import sys
import shutil
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from shutil import which

TOOLS = ("lintian", "hardening-check", "appstreamcli", "desktop-file-validate", "dpkg-deb",
         "dpkg-parsechangelog", "gio", "update-mime-database", "update-desktop-database")
# Tags an archive would ask the build about; any of them fails the package.
BUILD_TAGS = ("hardening-", "binary-has-unneeded-section")
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DATA_TYPE = "text/x-tullor-data"
DATA_LINE = b"1        Smith, John       123\r\n"
# (file name, its bytes, its type once the package is installed): the data
# files, in any case and whatever they hold; another program's .dat name.
TYPED_FILES = (
    ("club.dat", DATA_LINE, DATA_TYPE),
    ("CLUB.DAT", DATA_LINE, DATA_TYPE),
    ("odd.dat", b"\x00\x01" + DATA_LINE, DATA_TYPE),
    ("winmail.dat", DATA_LINE, "application/vnd.ms-tnef"),
    ("notes.txt", DATA_LINE, "text/plain"),
)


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


def check_open_with(root, entry, scratch):
    """What GIO, which file managers ask, makes of the installed package's
    files: the desktop's data folders as the package leaves them, the
    program on PATH (GIO skips an entry whose program it cannot find) and no
    user settings."""
    scratch = Path(scratch)
    share = scratch / "share"
    (share / "mime").mkdir(parents=True)
    if not (root / "usr/share/mime/packages").is_dir():
        raise Failure("the package declares no type of its own for .dat files")
    shutil.copytree(root / "usr/share/mime/packages", share / "mime/packages")
    run("update-mime-database", str(share / "mime"))
    (share / "applications").mkdir()
    shutil.copy(entry, share / "applications")
    run("update-desktop-database", str(share / "applications"))
    (scratch / "bin").mkdir()
    (scratch / "bin/tullor-names").symlink_to(root / "usr/bin/tullor-names")
    files = scratch / "files"
    files.mkdir()
    for name, data, _ in TYPED_FILES:
        (files / name).write_bytes(data)

    def gio(data_dirs, *arguments):
        environment = {"HOME": str(scratch / "home"), "XDG_CONFIG_HOME": str(scratch / "config"),
                       "XDG_DATA_HOME": str(scratch / "home/data"),
                       "XDG_DATA_DIRS": ":".join(data_dirs),
                       "PATH": f"{scratch / 'bin'}:/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
        done = subprocess.run(["gio", *arguments], env=environment, capture_output=True,
                              text=True, check=False)
        return done.stdout

    installed = [str(share), "/usr/share"]
    for name, _, expected in TYPED_FILES:
        shown = gio(installed, "info", "-a", "standard::content-type", str(files / name))
        if f"standard::content-type: {expected}\n" not in shown:
            raise Failure(f"GIO takes {name} for another type than {expected}:\n{shown}")
    offered = gio(installed, "mime", DATA_TYPE)
    listed = offered.partition("Registered applications:")[2]
    if entry.name not in listed:
        raise Failure(f"GIO offers no {entry.name} for {DATA_TYPE}:\n{offered}")
    # Text keeps its applications and its default.
    without = gio(["/usr/share"], "mime", "text/plain")
    if gio(installed, "mime", "text/plain") != without:
        raise Failure(f"the package changes what opens text/plain; before:\n{without}")
    print(f"ok: .dat files are {DATA_TYPE}, offered {entry.name}; winmail.dat and "
          "text/plain as they were")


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
            check_open_with(root, entry, Path(scratch, "desktop"))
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
