#!/usr/bin/env python3
"""The Windows programs as an administrator's tools see them: every
mitigation the linker can mark is marked, the stack protector and the
fortified C calls are linked in, the stack guard is our own (filled through
BCrypt; libssp's comes through CryptoAPI), the console program loads no
window libraries (both cost every start under Wine), the PE header carries
no link time (so two builds give the same bytes), each program has its
manifest (no elevation, Windows 10 and 11, long paths) and a version block
naming its publisher and licence, and each runs in the subsystem it is
meant for.

Usage: check_windows_programs.py WINDOW_PROGRAM CONSOLE_PROGRAM
(the programs as built, before cpack strips their symbols)
"""
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pefile

MITIGATIONS = ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT",
               "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA",
               "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE")
# Symbols only a hardened build links: the stack guard's and a fortified call.
HARDENED_SYMBOLS = (b"__stack_chk_fail", b"_chk\0")
WINDOW_LIBRARIES = ("user32.dll", "gdi32.dll", "comctl32.dll")
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
RT_MANIFEST = 24
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
VERSION_STRINGS = {
    "CompanyName": lambda text: text == "Tullor Names developers",
    "LegalCopyright": lambda text: "Tullor Names developers" in text and "MIT" in text,
    "FileDescription": bool,
    "ProductName": bool,
}
SUBSYSTEMS = {"tullor-names.exe": "IMAGE_SUBSYSTEM_WINDOWS_GUI",
              "tullor-names-cli.exe": "IMAGE_SUBSYSTEM_WINDOWS_CUI"}


def manifest(image):
    if not hasattr(image, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == RT_MANIFEST:
            data = kind.directory.entries[0].directory.entries[0].data.struct
            return image.get_data(data.OffsetToData, data.Size)
    return None


def version_strings(image):
    found = {}
    for info in getattr(image, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return found


def problems_of(path):
    problems = []
    image = pefile.PE(str(path))
    header = image.OPTIONAL_HEADER
    problems += [f"not marked {name.split('_', 3)[3]}" for name in MITIGATIONS
                 if not getattr(header, name)]
    if image.FILE_HEADER.TimeDateStamp != 0:
        problems.append(f"link time {image.FILE_HEADER.TimeDateStamp} in the PE header")
    subsystem = pefile.SUBSYSTEM_TYPE[header.Subsystem]
    if subsystem != SUBSYSTEMS[path.name]:
        problems.append(f"subsystem {subsystem}")
    content = path.read_bytes()
    problems += [f"no {symbol!r}: not hardened" for symbol in HARDENED_SYMBOLS
                 if symbol not in content]
    imports = {(entry.dll.decode().lower(), item.name.decode())
               for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])
               for item in entry.imports if item.name}
    if ("bcrypt.dll", "BCryptGenRandom") not in imports:
        problems.append("stack guard not filled through BCryptGenRandom")
    cryptoapi = sorted(name for library, name in imports
                       if library == "advapi32.dll" and name.startswith("Crypt"))
    if cryptoapi:
        problems.append(f"imports {', '.join(cryptoapi)}: libssp's stack guard")
    if path.name == "tullor-names-cli.exe":
        libraries = {library for library, _ in imports}
        problems += [f"imports {library}, a window library" for library in WINDOW_LIBRARIES
                     if library in libraries]

    text = manifest(image)
    if text is None:
        problems.append("no manifest")
    else:
        root = ElementTree.fromstring(text)
        levels = [e.get("level") for e in root.iter(f"{ASM_V3}requestedExecutionLevel")]
        systems = [e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")]
        long_paths = [e.text for e in root.iter() if e.tag.endswith("}longPathAware")]
        if levels != ["asInvoker"]:
            problems.append(f"manifest asks for execution level {levels}, not asInvoker")
        if WINDOWS_10 not in systems:
            problems.append(f"manifest names no Windows 10 and 11 among {systems}")
        if long_paths != ["true"]:
            problems.append(f"manifest's longPathAware is {long_paths}")

    strings = version_strings(image)
    problems += [f"version block's {key} is {strings.get(key)!r}"
                 for key, fits in VERSION_STRINGS.items() if not fits(strings.get(key, ""))]
    if strings.get("OriginalFilename") != path.name:
        problems.append(f"version block names {strings.get('OriginalFilename')!r}")
    return problems


def main(arguments):
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for program in map(Path, arguments):
        problems = problems_of(program)
        for problem in problems:
            print(f"FAILED: {program.name}: {problem}")
        failed = failed or bool(problems)
        if not problems:
            print(f"ok: {program.name}: hardened, no link time, manifest and version block")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
