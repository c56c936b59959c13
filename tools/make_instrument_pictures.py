#!/usr/bin/env python3
"""Draws the pictures of the portable roughness testers shown by the measurement dialog
(src/res/morvatic3plus553.bmp and src/res/morvatic25_887.bmp): 96 x 72, 24-bit, a hand-held tester
with its display and the traverse unit's stylus. Run from the repository's root after changing one."""
import struct

W, H = 96, 72
BACK = (236, 236, 236)
BODY, DARK, SCREEN, TEXT = (70, 80, 96), (30, 30, 36), (150, 200, 160), (20, 60, 30)
KEY, STYLUS, ACCENT25 = (200, 200, 205), (160, 160, 170), (200, 110, 20)


def picture(accent, label_bars):
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    # Casing with a darker rim, a display and a row of keys.
    box(8, 6, 62, 64, DARK)
    box(9, 7, 61, 63, BODY)
    box(14, 12, 56, 34, DARK)
    box(15, 13, 55, 33, SCREEN)
    for i, n in enumerate(label_bars):
        box(18, 16 + 5 * i, 18 + n, 18 + 5 * i, TEXT)
    for k in range(4):
        box(14 + 11 * k, 42, 21 + 11 * k, 48, KEY)
    box(14, 54, 56, 57, accent)
    # Traverse unit on the right with its stylus arm.
    box(66, 36, 88, 50, DARK)
    box(67, 37, 87, 49, BODY)
    box(70, 50, 90, 52, STYLUS)
    box(89, 52, 90, 58, STYLUS)
    # Cable from the tester to the traverse unit.
    for x in range(62, 67):
        px[43][x] = DARK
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


write_bmp("src/res/morvatic3plus553.bmp", picture((40, 120, 200), [30, 22, 26]))
write_bmp("src/res/morvatic25_887.bmp", picture(ACCENT25, [24, 32, 18]))
