#!/usr/bin/env python3
"""Draws the portable profiler's resources (src/res/): the picture shown by its measurement dialogs
(korvanekv7_781.bmp, 96 x 72, 24-bit: the hand-held unit with its display and keys, the drive unit
with its stylus on a part) and the three 16 x 16 calibration lamps (red 883, grey 884, green 885).
Run from the repository's root (python3 tools/make_kv7_resources.py) after changing a picture."""
import struct
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_status_icons import write_ico  # noqa: E402

W, H = 96, 72
BACK = (236, 236, 236)
BODY, DARK, SCREEN, TEXT = (220, 220, 214), (45, 45, 52), (150, 200, 150), (20, 60, 20)
KEY, STYLUS, PART, ACCENT = (70, 110, 170), (160, 160, 170), (150, 140, 120), (200, 120, 20)


def picture():
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    # Hand-held unit: rim, body, display with a trace, four keys and the start key.
    box(6, 8, 42, 64, DARK)
    box(7, 9, 41, 63, BODY)
    box(11, 13, 37, 33, DARK)
    box(12, 14, 36, 32, SCREEN)
    for x in range(13, 36):
        y = 23 + int(4 * ((x * 7) % 5 - 2) / 2)
        px[y][x] = TEXT
    for k in range(4):
        box(11 + 7 * k, 40, 15 + 7 * k, 44, KEY)
    box(18, 50, 30, 56, ACCENT)
    # Cable, drive unit and stylus on the part.
    for x in range(42, 52):
        px[36][x] = DARK
    box(52, 30, 88, 42, DARK)
    box(53, 31, 87, 41, BODY)
    box(58, 42, 76, 43, STYLUS)
    box(58, 44, 59, 50, STYLUS)
    box(50, 51, 92, 60, PART)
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


def lamp(colour, light):
    def pixel(x, y):
        d = (x - 7.5) ** 2 + (y - 7.5) ** 2
        if d > 7.2 ** 2:
            return None
        if d > 6.0 ** 2:
            return (40, 40, 40)
        if (x - 5.5) ** 2 + (y - 5.5) ** 2 < 2.2 ** 2:
            return light
        return colour
    return pixel


write_bmp("src/res/korvanekv7_781.bmp", picture())
write_ico("src/res/lamp_red883.ico", lamp((210, 20, 20), (255, 170, 170)))
write_ico("src/res/lamp_grey884.ico", lamp((150, 150, 150), (225, 225, 225)))
write_ico("src/res/lamp_green885.ico", lamp((20, 180, 40), (170, 255, 180)))
