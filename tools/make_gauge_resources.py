#!/usr/bin/env python3
"""Draws the gauge-library profilers' resources (src/res/): the four arrow icons of the traverse
buttons (32 x 32: right 597, up 598, down 599, left 600; the dialog loads them at each button's size)
and the pictures of the instruments' measurement dialogs (96 x 72, 24-bit): the Zolyvelk 6
(zolyvelk6_611.bmp, the column and traverse unit with the gauge arm over a part, beside the control
box), the ZolyStep (zolystep_609.bmp), the Zolyvelk 10 (zolyvelk10_612.bmp) and the Morvatic 3P
(morvatic3p_613.bmp).
Run from the repository's root (python3 tools/make_gauge_resources.py) after changing a picture."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_status_icons import write_ico  # noqa: E402

ARROW, EDGE = (30, 90, 170), (10, 40, 90)


def arrow(direction):
    """A solid arrow pointing right, turned for the other directions; an outline keeps it readable on
    a pressed (darker) button face."""
    def right(x, y):
        # Shaft from x 5 to 17, rows 12..19; head from x 16 to 27, narrowing to the tip.
        if 5 <= x <= 17 and 12 <= y <= 19:
            return True
        if 16 <= x <= 27:
            half = (27 - x) * 11 // 11
            return abs(y * 2 - 31) <= half * 2 + 1 and half >= 0 and abs(y - 15.5) <= 11
        return False

    def turned(x, y):
        if direction == "right":
            return right(x, y)
        if direction == "left":
            return right(31 - x, y)
        if direction == "up":
            return right(31 - y, x)
        return right(y, x)

    def pixel(x, y):
        if turned(x, y):
            inner = all(0 <= x + dx < 32 and 0 <= y + dy < 32 and turned(x + dx, y + dy)
                        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            return ARROW if inner else EDGE
        return None
    return pixel


W, H = 96, 72
BACK = (236, 236, 236)
BODY, DARK, ARM, PART, ACCENT, SCREEN = (205, 208, 212), (50, 52, 60), (150, 150, 160), (150, 140, 120), \
    (30, 90, 170), (150, 200, 150)


def picture():
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    # Granite base and column.
    box(4, 58, 70, 66, DARK)
    box(10, 10, 16, 58, DARK)
    box(11, 11, 15, 57, BODY)
    # Traverse unit on the column, gauge arm and stylus over the part.
    box(14, 24, 46, 34, DARK)
    box(15, 25, 45, 33, BODY)
    box(19, 27, 27, 31, ACCENT)
    box(46, 30, 62, 31, ARM)
    box(61, 32, 62, 44, ARM)
    box(40, 45, 68, 57, PART)
    # Control box with its display.
    box(74, 34, 92, 66, DARK)
    box(75, 35, 91, 65, BODY)
    box(77, 38, 89, 46, SCREEN)
    for k in range(3):
        box(77 + 5 * k, 52, 79 + 5 * k, 54, ACCENT)
    return px


def portable():
    """The Morvatic 3P: a hand-held unit with its display, the drive and stylus resting on the part."""
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    box(6, 60, 90, 66, PART)
    # Drive unit with the stylus arm reaching down to the part.
    box(8, 40, 44, 52, DARK)
    box(9, 41, 43, 51, BODY)
    box(44, 47, 58, 48, ARM)
    box(57, 49, 58, 59, ARM)
    # Evaluation unit with its display and keys.
    box(52, 6, 90, 40, DARK)
    box(53, 7, 89, 39, BODY)
    box(56, 10, 86, 24, SCREEN)
    for k in range(4):
        box(57 + 8 * k, 30, 61 + 8 * k, 34, ACCENT)
    return px


def bench():
    """The Zolyvelk 10: a bench column whose traverse unit carries a long gauge arm, a part on the
    table, and the desk unit with its display (its ZolyData box shares the picture)."""
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    box(2, 60, 66, 67, DARK)
    box(6, 6, 13, 60, DARK)
    box(7, 7, 12, 59, BODY)
    # Traverse unit, the long arm and its stylus touching the part.
    box(10, 20, 40, 30, DARK)
    box(11, 21, 39, 29, BODY)
    box(14, 23, 22, 27, ACCENT)
    box(40, 25, 60, 26, ARM)
    box(59, 27, 60, 47, ARM)
    box(34, 48, 64, 59, PART)
    # Desk unit: a wide display and a row of keys.
    box(70, 26, 94, 66, DARK)
    box(71, 27, 93, 65, BODY)
    box(73, 30, 91, 44, SCREEN)
    for k in range(4):
        box(73 + 5 * k, 50, 75 + 5 * k, 52, ACCENT)
        box(73 + 5 * k, 56, 75 + 5 * k, 58, ACCENT)
    return px


def step_gauge():
    """The ZolyStep: a short traverse over a stepped specimen on a round stage, with its electronics."""
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    box(4, 62, 64, 67, DARK)
    # Stage and the specimen with its step.
    box(14, 54, 54, 61, ARM)
    box(20, 46, 34, 53, PART)
    box(35, 42, 48, 53, PART)
    # Bridge with the traverse and the stylus on the step's edge.
    box(6, 14, 11, 61, DARK)
    box(6, 14, 58, 19, DARK)
    box(7, 15, 57, 18, BODY)
    box(26, 20, 42, 30, DARK)
    box(27, 21, 41, 29, BODY)
    box(33, 31, 34, 45, ARM)
    # Electronics box.
    box(70, 30, 92, 66, DARK)
    box(71, 31, 91, 65, BODY)
    box(74, 34, 88, 42, SCREEN)
    for k in range(3):
        box(74 + 5 * k, 52, 77 + 5 * k, 55, ACCENT)
    return px


def write_bmp(path, px):
    row = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):
        line = bytearray()
        for (r, g, b) in px[y]:
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


write_ico("src/res/move_right597.ico", arrow("right"), 32)
write_ico("src/res/move_up598.ico", arrow("up"), 32)
write_ico("src/res/move_down599.ico", arrow("down"), 32)
write_ico("src/res/move_left600.ico", arrow("left"), 32)
write_bmp("src/res/zolyvelk6_611.bmp", picture())
write_bmp("src/res/morvatic3p_613.bmp", portable())
write_bmp("src/res/zolystep_609.bmp", step_gauge())
write_bmp("src/res/zolyvelk10_612.bmp", bench())
