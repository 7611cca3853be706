#!/usr/bin/env python3
"""Draws the program's 32x32, 16-colour icon into resources/icon.png, and the
same pixels into resources/icon.ico for the Windows executable.

A data sheet with its text lines; on the first line the two initials, red
and blue, with the yellow arrows that exchange them.
"""
import struct
import zlib
from pathlib import Path

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, SILVER, RED, YELLOW, BLUE, WHITE, NAVY = 0, 8, 7, 9, 11, 12, 15, 4
TRANSPARENT = 13  # fuchsia stands for "no pixel"

SIZE = 32
pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]


def fill(x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


# The sheet with a folded corner.
fill(4, 1, 27, 30, BLACK)
fill(5, 2, 26, 29, WHITE)
for i in range(6):
    for x in range(27 - 6 + i + 1, 28):
        pixels[1 + i][x] = TRANSPARENT
    pixels[1 + i][27 - 6 + i] = BLACK
fill(21, 2, 21, 7, GREY)
fill(21, 7, 26, 7, GREY)

# Text lines.
for y in range(21, 29, 3):
    fill(7, y, 24 - (y % 4), y, GREY)

# The two initials and the arrows between them.
fill(6, 10, 11, 15, RED)
fill(17, 10, 22, 15, BLUE)
# Over the initials an arrow to the right, under them one to the left.
fill(9, 7, 19, 7, NAVY)
fill(9, 17, 19, 17, NAVY)
for d in range(1, 3):
    fill(19 - d, 7 - d, 19 - d, 7 + d, NAVY)
    fill(9 + d, 17 - d, 9 + d, 17 + d, NAVY)
fill(12, 12, 16, 13, YELLOW)


def png(rows):
    raw = b"".join(
        b"\x00" + bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2)) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    alpha = bytes(0 if i == TRANSPARENT else 255 for i in range(16))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
            + chunk(b"tRNS", alpha)
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(rows):
    # One 4-bit DIB image: rows bottom-up, then the 1-bit AND mask. A
    # transparent pixel is black in the colour bits and set in the mask, so
    # the screen shows through unchanged.
    colours = b"".join(
        bytes(((0 if row[x] == TRANSPARENT else row[x]) << 4)
              | (0 if row[x + 1] == TRANSPARENT else row[x + 1]) for x in range(0, SIZE, 2))
        for row in reversed(rows))
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (row[x] == TRANSPARENT)
        mask += bits.to_bytes(SIZE // 8, "big")  # 32 bits: already 4-byte aligned
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(colours) + len(mask), 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    image = header + palette + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


resources = Path(__file__).resolve().parent.parent / "resources"
resources.joinpath("icon.png").write_bytes(png(pixels))
resources.joinpath("icon.ico").write_bytes(ico(pixels))
