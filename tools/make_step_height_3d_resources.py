#!/usr/bin/env python3
"""Draws the resources of the step height between two areas of a surface: its study toolbar
(src/res/toolbar468.bmp, 21 x 21 buttons, 24-bit, light grey transparent; the buttons other study
toolbars show are taken from those and centred) and the two drawing cursors (src/res/step_area1_722.bin
and step_area2_723.bin: a cross hair marked with the area's number, hot spot at its centre). Run from
the repository's root after a change; the files are kept in the tree."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_contour_cursors import write_cursor  # noqa: E402
from toolbar_bitmaps import GREY_BACK, INK, read_buttons  # noqa: E402

S = 21
AREA1, AREA2 = (30, 90, 220), (210, 60, 30)
# 3 x 5 digits, rows top down.
DIGITS = {"1": [".X.", "XX.", ".X.", ".X.", "XXX"], "2": ["XX.", "..X", ".X.", "X..", "XXX"]}


def blank():
    return [[GREY_BACK] * S for _ in range(S)]


def centred(button):  # a 16 x 15 button in the middle of a 21 x 21 one
    px = blank()
    for y, row in enumerate(button):
        for x, c in enumerate(row):
            px[y + 3][x + 2] = c
    return px


def put(px, points, c):
    for x, y in points:
        if 0 <= x < S and 0 <= y < S:
            px[y][x] = c
    return px


def line(x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return [(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)) for k in range(n + 1)]


def polygon(corners):
    pts = []
    for a, b in zip(corners, corners[1:] + corners[:1]):
        pts += line(*a, *b)
    return pts


def digit(px, d, x0, y0, c):
    for y, row in enumerate(DIGITS[d]):
        for x, ch in enumerate(row):
            if ch == "X":
                put(px, [(x0 + x, y0 + y)], c)
    return px


def area(d):  # a polygon in the area's colour with its number beside it
    px = blank()
    colour = AREA1 if d == "1" else AREA2
    corners = [(3, 6), (11, 3), (17, 8), (14, 16), (5, 15)]
    put(px, polygon(corners), colour)
    put(px, corners, INK)
    return digit(px, d, 8, 8, INK)


def select():  # an arrow pointing at a polygon
    px = blank()
    put(px, polygon([(8, 4), (18, 6), (17, 16), (9, 15)]), AREA1)
    arrow = [(2, 2), (2, 3), (3, 3), (2, 4), (4, 4), (2, 5), (5, 5), (2, 6), (6, 6), (2, 7), (3, 7), (4, 7)]
    arrow += [(2, 8), (4, 8), (5, 9), (5, 10)]
    return put(px, arrow + line(2, 2, 7, 7), INK)


def write(path, buttons):
    w = S * len(buttons)
    stride = (w * 3 + 3) & ~3
    rows = b"".join(
        bytes(b for px in buttons for (r, g, bl) in px[y] for b in (bl, g, r)) + b"\0" * (stride - w * 3)
        for y in range(S - 1, -1, -1))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, S, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    open(path, "wb").write(head + info + rows)


def cross_cursor(d):
    px = {}
    for k in range(4, 27):
        if abs(k - 15) > 2:
            px[(k, 14)] = "X"
    for k in range(3, 26):
        if abs(k - 14) > 2:
            px[(15, k)] = "X"
    for y, row in enumerate(DIGITS[d]):
        for x, ch in enumerate(row):
            if ch == "X":
                for dx in (0, 1):
                    for dy in (0, 1):
                        px[(19 + 2 * x + dx, 17 + 2 * y + dy)] = "X"
    return px, (15, 14)


if __name__ == "__main__":
    profile = read_buttons("src/res/toolbar375.bmp")
    hole = read_buttons("src/res/toolbar393.bmp")
    palette, background, nm_colour, colour_scale, copy, paste = hole[0:6]
    normalize, parameters = hole[13], hole[14]
    heights, depths, centred_scale, fixed = profile[9], profile[10], profile[11], profile[12]
    write("src/res/toolbar468.bmp",
          [centred(b) for b in (palette, background, nm_colour, colour_scale, copy, paste)]
          + [area("1"), area("2"), select()]
          + [centred(b) for b in (heights, depths, centred_scale, fixed, normalize, parameters)])
    for name, d in (("step_area1_722", "1"), ("step_area2_723", "2")):
        px, hot = cross_cursor(d)
        write_cursor("src/res/%s.bin" % name, px, hot)
