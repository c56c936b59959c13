#!/usr/bin/env python3
"""Draws the contour window's cursors (src/res/contour_*.bin, 32 x 32 monochrome cursor files): an arrow
with a small sign of what lies under it (716 segment, 717 dimension label, 718 arc, 719 point) and a
cross hair with the element being created (720 segment, 721 arc). Black outlined in white. Run from
the repository's root after changing a cursor; the files are kept in the tree.
"""
import math
import struct

ARROW = [
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     X..X",
    "      XX",
]


def segment_sign(px):
    for i in range(11):
        px[(18 + i, 28 - i)] = "X"
    for d in ((-1, 0), (0, -1), (1, 0), (0, 1), (0, 0)):
        px[(18 + d[0], 28 + d[1])] = "X"
        px[(28 + d[0], 18 + d[1])] = "X"


def label_sign(px):
    for x in range(16, 31):
        px[(x, 24)] = "X"
    for y in range(19, 30):
        px[(16, y)] = "X"
        px[(30, y)] = "X"
    for k in range(1, 4):
        px[(16 + k, 24 - k)] = px[(16 + k, 24 + k)] = "X"
        px[(30 - k, 24 - k)] = px[(30 - k, 24 + k)] = "X"


def arc_sign(px, cx=23, cy=20, r=8):
    for a in range(0, 181, 3):
        t = math.radians(a)
        px[(round(cx + r * math.cos(t)), round(cy + r * math.sin(t)))] = "X"


def point_sign(px, cx=23, cy=23):
    for k in range(-5, 6):
        px[(cx + k, cy)] = px[(cx + k, cy + 1)] = "X"
        px[(cx, cy + k)] = px[(cx + 1, cy + k)] = "X"


def arrow_cursor(sign):
    px = {}
    for y, row in enumerate(ARROW):
        for x, c in enumerate(row):
            if c != " ":
                px[(x, y)] = c
    sign(px)
    return px, (0, 0)


def cross_cursor(sign):
    px = {}
    for k in range(0, 15):
        if abs(k - 7) > 1:
            px[(k, 7)] = px[(7, k)] = "X"
    sign(px)
    return px, (7, 7)


def outline(px):
    """Every black pixel gets a white ring, so that the cursor shows on dark and light views."""
    out = dict(px)
    for (x, y), c in px.items():
        if c != "X":
            continue
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                q = (x + dx, y + dy)
                if q not in px and 0 <= q[0] < 32 and 0 <= q[1] < 32:
                    out[q] = "."
    return out


def write_cursor(path, px, hotspot):
    px = outline(px)
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):  # bottom-up
        xr = ar = 0
        for x in range(32):
            c = px.get((x, y))
            bit = 1 << (31 - x)
            if c is None:
                ar |= bit  # transparent
            elif c == ".":
                xr |= bit  # white
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 0, 0)
    colours = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + colours + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, hotspot[0], hotspot[1], len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


if __name__ == "__main__":
    for name, (px, hot) in {
        "contour_segment716": arrow_cursor(segment_sign),
        "contour_label717": arrow_cursor(label_sign),
        "contour_arc718": arrow_cursor(arc_sign),
        "contour_point719": arrow_cursor(point_sign),
        "contour_new_segment720": cross_cursor(segment_sign),
        "contour_new_arc721": cross_cursor(arc_sign),
    }.items():
        write_cursor("src/res/%s.bin" % name, px, hot)
