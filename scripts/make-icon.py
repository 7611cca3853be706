#!/usr/bin/env python3
"""Draws the program's icon, at every size from one drawing (`shapes`):

- resources/icon.png: 32x32 in 16 colours, for the windows and the About box;
- resources/icon.ico: that image with true-colour ones from 16 to 256 px, for
  the Windows executable;
- resources/icons/hicolor/: a scalable SVG and PNGs from 16 to 256 px, for the
  Linux desktop's icon theme.

A data sheet with its text lines; on the first line the two initials, red and
blue, with the arrows that exchange them. The drawing is laid out on a 32-unit
grid. Each size is drawn from it anew, never scaled from another bitmap:
straight edges land on whole pixels and lines stay at least one pixel wide, so
every size is sharp. At 32 px the grid is the pixel grid, which is why the
16-colour icon is the same drawing too.

Usage: scripts/make-icon.py [resources folder, default: the project's]
Only the Python standard library is needed.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

ICON_NAME = "example.tullor_names.tullor_names"
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)
CLASSIC_SIZE = 32

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, RED, YELLOW, BLUE, WHITE, NAVY = 0, 8, 9, 11, 12, 15, 4
TRANSPARENT = 13  # fuchsia stands for "no pixel" in the 16-colour image


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def shapes(size, smooth):
    """The drawing at `size` pixels: (palette index, polygon) pairs, painted in
    order, with corners in pixels. `smooth` drawings get slanted arrowheads;
    the others pixel steps, which stay sharp without smoothing."""
    unit = size / 32

    def at(v):  # a straight edge, moved onto the nearest whole pixel
        return math.floor(v * unit + 0.5)

    line = max(1, math.floor(unit + 0.5))
    left, top, right, bottom = at(4), at(1), at(28), at(31)
    corner = 6.25 * unit  # the folded corner, cut at 45 degrees
    diagonal = line * math.sqrt(2)  # keeps the outline as wide along the cut
    drawing = [
        (BLACK, [(left, top), (right - corner, top), (right, top + corner), (right, bottom),
                 (left, bottom)]),
        (WHITE, [(left + line, top + line), (right - corner + line - diagonal, top + line),
                 (right - line, top + corner - line + diagonal), (right - line, bottom - line),
                 (left + line, bottom - line)]),
    ]
    # The fold's edges start where the cut does.
    fold_x, fold_y = math.floor(right - corner), math.floor(top + corner) + line
    drawing.append((GREY, rect(fold_x, top + line, fold_x + line, fold_y)))
    drawing.append((GREY, rect(fold_x, fold_y - line, right - line, fold_y)))

    # Text lines, as many as fit above the bottom edge with a gap between them.
    spacing = max(2 * line, at(3))
    for i, end in enumerate((24, 25, 22)):
        y = at(21) + i * spacing
        if y + line >= bottom - line:  # a white pixel at least before the edge
            break
        drawing.append((GREY, rect(at(7), y, at(end), y + line)))

    # The initials keep a white pixel from the sheet's edges at every size.
    drawing.append((RED, rect(max(at(6), left + 2 * line), at(10), at(12), at(16))))
    drawing.append((BLUE, rect(at(17), at(10), min(at(23), right - 2 * line), at(16))))

    # Above the initials an arrow to the right, below them one to the left.
    for y, tail, tip, towards in ((at(7), at(9), at(20), 1), (at(17), at(20), at(9), -1)):
        middle = y + line / 2
        drawing.append((NAVY, rect(min(tail, tip), y, max(tail, tip), y + line)))
        drawing.extend((NAVY, polygon) for polygon in arrowhead(tip, middle, towards, unit, line,
                                                                smooth))
    drawing.append((YELLOW, rect(at(12), at(12), at(17), at(14))))
    return drawing


def arrowhead(tip, middle, towards, unit, line, smooth):
    """The head of an arrow whose shaft ends at x = `tip`, pointing to +x
    (`towards` 1) or -x (-1): sides at 45 degrees, three units back."""
    if smooth:
        base = tip - towards * 3 * unit
        return [[(base, middle - 3 * unit), (tip, middle), (base, middle + 3 * unit)]]
    # Columns behind the shaft's last pixel, each a pixel taller on both sides.
    columns = []
    for step in range(1, max(1, math.floor(2 * unit + 0.5)) + 1):
        x = tip - towards * (step + 1) * line
        half = step * line + line / 2
        columns.append(rect(min(x, x + towards * line), middle - half,
                            max(x, x + towards * line), middle + half))
    return columns


SUBROWS = 16  # coverage is exact across a pixel row and sampled this often down it


def coverage(polygon, size):
    """How much of each pixel (row by row, 0 to 1) the polygon covers."""
    cover = [0.0] * (size * size)
    edges = list(zip(polygon, polygon[1:] + polygon[:1]))
    for row in range(size):
        for sub in range(SUBROWS):
            y = row + (sub + 0.5) / SUBROWS
            crossings = sorted(x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                               for (x0, y0), (x1, y1) in edges
                               if min(y0, y1) <= y < max(y0, y1))
            for start, end in zip(crossings[::2], crossings[1::2]):
                add_span(cover, row * size, size, start, end, 1 / SUBROWS)
    return cover


def add_span(cover, offset, size, start, end, weight):
    start, end = max(start, 0.0), min(end, float(size))
    for x in range(math.floor(start), math.ceil(end)):
        covered = min(end, x + 1) - max(start, x)
        if covered > 0:
            cover[offset + x] += covered * weight


def classic_pixels():
    """The 32x32 16-colour image: a pixel takes a shape's colour when the shape
    covers at least half of it."""
    pixels = [TRANSPARENT] * (CLASSIC_SIZE * CLASSIC_SIZE)
    for colour, polygon in shapes(CLASSIC_SIZE, smooth=False):
        for i, amount in enumerate(coverage(polygon, CLASSIC_SIZE)):
            if amount >= 0.5:
                pixels[i] = colour
    return [pixels[y * CLASSIC_SIZE:(y + 1) * CLASSIC_SIZE] for y in range(CLASSIC_SIZE)]


def true_colour_pixels(size):
    """Rows of (r, g, b, a), painted shape over shape. Up to 32 px a pixel is
    either in a shape or not, as in the 16-colour image: a blurred edge costs
    more sharpness there than a stepped one. Larger sizes get smooth edges."""
    smooth = size > CLASSIC_SIZE
    canvas = [(0.0, 0.0, 0.0, 0.0)] * (size * size)  # premultiplied
    for colour, polygon in shapes(size, smooth):
        r, g, b = (c / 255 for c in PALETTE[colour])
        for i, a in enumerate(coverage(polygon, size)):
            a = min(a, 1.0) if smooth else float(a >= 0.5)
            if a > 0:
                pr, pg, pb, pa = canvas[i]
                canvas[i] = (r * a + pr * (1 - a), g * a + pg * (1 - a), b * a + pb * (1 - a),
                             a + pa * (1 - a))

    def straight(pixel):
        pr, pg, pb, pa = pixel
        if pa <= 0:
            return (0, 0, 0, 0)
        return tuple(round(min(1.0, c / pa) * 255) for c in (pr, pg, pb)) + (round(pa * 255),)

    pixels = [straight(p) for p in canvas]
    return [pixels[y * size:(y + 1) * size] for y in range(size)]


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(size, header, raw_rows, extra_chunks=b""):
    raw = b"".join(b"\x00" + row for row in raw_rows)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">II", size, size) + header)
            + extra_chunks
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def classic_png(rows):
    alpha = bytes(0 if i == TRANSPARENT else 255 for i in range(16))
    raw_rows = [bytes((row[x] << 4) | row[x + 1] for x in range(0, len(row), 2)) for row in rows]
    return png(len(rows), struct.pack(">BBBBB", 4, 3, 0, 0, 0), raw_rows,
               png_chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE)) + png_chunk(b"tRNS", alpha))


def true_colour_png(rows):
    raw_rows = [b"".join(bytes(p) for p in row) for row in rows]
    return png(len(rows), struct.pack(">BBBBB", 8, 6, 0, 0, 0), raw_rows)


def and_mask(rows, transparent):
    # One bit a pixel, set where the screen shows through; rows padded to 4 bytes.
    size = len(rows)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for pixel in row:
            bits = (bits << 1) | transparent(pixel)
        bits <<= stride * 8 - size
        mask += bits.to_bytes(stride, "big")
    return mask


def dib_header(size, bits, image_bytes, colours):
    # The height counts the colour image and the mask below it.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, image_bytes, 0, 0,
                       colours, 0)


def classic_dib(rows):
    # Rows bottom-up; a transparent pixel is black in the colour bits and set
    # in the mask, so the screen shows through unchanged.
    colours = b"".join(
        bytes(((0 if row[x] == TRANSPARENT else row[x]) << 4)
              | (0 if row[x + 1] == TRANSPARENT else row[x + 1]) for x in range(0, len(row), 2))
        for row in reversed(rows))
    mask = and_mask(rows, lambda pixel: pixel == TRANSPARENT)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return dib_header(len(rows), 4, len(colours) + len(mask), 16) + palette + colours + mask


def true_colour_dib(rows):
    colours = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask = and_mask(rows, lambda pixel: pixel[3] == 0)
    return dib_header(len(rows), 32, len(colours) + len(mask), 0) + colours + mask


def ico(images):
    """`images`: (size, bits a pixel, image bytes); 256 px images are PNGs."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, image in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0, 0,
                                 1, bits, len(image), offset)
        offset += len(image)
    return directory + b"".join(image for _, _, image in images)


def svg():
    """The drawing at 32 px, where no edge has moved, as a scalable image."""
    paths = []
    for colour, polygon in shapes(32, smooth=True):
        points = " ".join(f"{x:g},{y:g}" for x, y in
                          ((round(x, 3), round(y, 3)) for x, y in polygon))
        fill = "#{:02x}{:02x}{:02x}".format(*PALETTE[colour])
        paths.append(f'  <polygon fill="{fill}" points="{points}"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            + "\n".join(paths) + "\n</svg>\n")


def main():
    resources = (Path(sys.argv[1]) if len(sys.argv) > 1
                 else Path(__file__).resolve().parent.parent / "resources")
    classic = classic_pixels()
    drawn = {size: true_colour_pixels(size) for size in THEME_SIZES}

    resources.joinpath("icon.png").write_bytes(classic_png(classic))
    # At 32 px Windows gets the 16-colour image the windows show.
    images = []
    for size in THEME_SIZES:
        if size == CLASSIC_SIZE:
            images.append((size, 4, classic_dib(classic)))
        elif size == 256:
            images.append((size, 32, true_colour_png(drawn[size])))
        else:
            images.append((size, 32, true_colour_dib(drawn[size])))
    resources.joinpath("icon.ico").write_bytes(ico(images))

    theme = resources / "icons" / "hicolor"
    for size, rows in drawn.items():
        folder = theme / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        folder.joinpath(f"{ICON_NAME}.png").write_bytes(true_colour_png(rows))
    folder = theme / "scalable" / "apps"
    folder.mkdir(parents=True, exist_ok=True)
    folder.joinpath(f"{ICON_NAME}.svg").write_text(svg())


if __name__ == "__main__":
    main()
