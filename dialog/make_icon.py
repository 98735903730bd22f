#!/usr/bin/env python3
"""Draws teskwin's application icon (resource 128) and writes it as teskwin.ico.

The picture is ours and simple: a database drum with a green arrow pointing into it,
on a blue disc. Each pixel is the average of 4 x 4 samples of the shapes below, so
the small size stays legible. Run it again after changing the drawing:

    python3 dialog/make_icon.py dialog/teskwin.ico
"""

import struct
import sys

SAMPLES = 4
BLUE = (40, 90, 170)
DRUM = (225, 228, 235)
DRUM_EDGE = (60, 70, 90)
ARROW = (40, 170, 70)


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def colour_at(x, y):
    """The colour at (x, y) in a unit square, y downwards; None is transparent."""
    # The drum: a cylinder from y 0.45 to 0.88 with elliptic top and bottom.
    cx, rx, ry, top, bottom = 0.5, 0.34, 0.09, 0.45, 0.82
    edge = 0.035
    in_body = abs(x - cx) <= rx and top <= y <= bottom
    in_drum = in_body or inside_ellipse(x, y, cx, top, rx, ry) or inside_ellipse(
        x, y, cx, bottom, rx, ry)
    if in_drum:
        in_inner = (abs(x - cx) <= rx - edge and top <= y <= bottom) or inside_ellipse(
            x, y, cx, bottom, rx - edge, ry - edge)
        on_top_rim = inside_ellipse(x, y, cx, top, rx, ry) and not inside_ellipse(
            x, y, cx, top, rx - edge, ry - edge)
        if on_top_rim or not (in_inner or inside_ellipse(x, y, cx, top, rx - edge, ry - edge)):
            return DRUM_EDGE
        # Two bands round the drum, as on a disk stack.
        for band in (0.58, 0.70):
            if abs(y - (band + ry * (1 - ((x - cx) / rx) ** 2) ** 0.5)) < edge / 1.5:
                return DRUM_EDGE
        return DRUM
    # The arrow, pointing down into the drum: a shaft and a head.
    if abs(x - 0.5) <= 0.07 and 0.06 <= y <= 0.26:
        return ARROW
    if 0.24 <= y <= 0.40 and abs(x - 0.5) <= 0.19 * (0.40 - y) / 0.16:
        return ARROW
    # The disc behind everything.
    if inside_ellipse(x, y, 0.5, 0.5, 0.49, 0.49):
        return BLUE
    return None


def pixels(size):
    """Rows top to bottom of (b, g, r, a) tuples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = count = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        r, g, b, count = r + c[0], g + c[1], b + c[2], count + 1
            if count == 0:
                row.append((0, 0, 0, 0))
            else:
                alpha = count * 255 // (SAMPLES * SAMPLES)
                row.append((b // count, g // count, r // count, alpha))
        rows.append(row)
    return rows


def icon_image(size):
    """One icon image: the bitmap header, the 32-bit colours bottom-up, the mask."""
    rows = pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask_row_bytes = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, p in enumerate(row):
            if p[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colours + bytes(mask)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "teskwin.ico"
    sizes = (32, 16)
    images = [icon_image(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(out, "wb") as f:
        f.write(data + b"".join(images))


if __name__ == "__main__":
    main()
