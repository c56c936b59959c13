#!/usr/bin/env python3
"""Draws the picture of the bench-top stylus tester shown by its measurement dialog
(src/res/galvorg2400_648.bmp): 96 x 72, 24-bit, a control unit with its display and printer slot
and the drive unit with its stylus on a stand. Run from the repository's root after changing it."""
import struct

W, H = 96, 72
BACK = (236, 236, 236)
BODY, DARK, SCREEN, TEXT = (190, 190, 180), (40, 40, 46), (120, 170, 200), (20, 40, 70)
KEY, STYLUS, ACCENT = (90, 95, 110), (160, 160, 170), (180, 40, 40)


def picture():
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    # Control unit: rim, body, display with three lines, printer slot and keys.
    box(4, 20, 54, 66, DARK)
    box(5, 21, 53, 65, BODY)
    box(9, 25, 49, 41, DARK)
    box(10, 26, 48, 40, SCREEN)
    for i, n in enumerate([28, 18, 24]):
        box(13, 29 + 4 * i, 13 + n, 30 + 4 * i, TEXT)
    box(9, 45, 49, 46, DARK)
    for k in range(5):
        box(9 + 8 * k, 51, 14 + 8 * k, 56, KEY)
    box(9, 60, 49, 61, ACCENT)
    # Stand, drive unit and stylus on the right.
    box(74, 10, 77, 62, DARK)
    box(64, 62, 92, 65, DARK)
    box(60, 24, 84, 34, DARK)
    box(61, 25, 83, 33, BODY)
    box(58, 34, 72, 35, STYLUS)
    box(58, 35, 59, 40, STYLUS)
    # Cable from the control unit to the drive unit.
    for x in range(54, 61):
        px[30][x] = DARK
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


write_bmp("src/res/galvorg2400_648.bmp", picture())
