#!/usr/bin/env python3
"""Draws the pictures of the Form ZolyVelk+ and the Perthometer S4P shown by their measurement
dialogs (src/res/formzolyvelkplus_554.bmp and src/res/perthometers4p_646.bmp): 96 x 72, 24-bit.
The first is a bench profiler (base, column, traverse unit and stylus arm over a part), the second a
desk-top tester with its display and its drive unit. Run from the repository's root after changing one."""
import struct

W, H = 96, 72
BACK = (236, 236, 236)
GRANITE, DARK, METAL, LIGHT = (60, 60, 66), (30, 30, 36), (150, 155, 165), (205, 208, 214)
SCREEN, TEXT, PART, ACCENT = (150, 200, 160), (20, 60, 30), (190, 150, 90), (40, 120, 200)


def canvas():
    return [[BACK] * W for _ in range(H)]


def box(px, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1 + 1)):
        for x in range(max(0, x0), min(W, x1 + 1)):
            px[y][x] = c


def bench_profiler():
    px = canvas()
    # Base and the column standing on it.
    box(px, 4, 58, 91, 66, DARK)
    box(px, 5, 59, 90, 65, GRANITE)
    box(px, 12, 8, 19, 58, DARK)
    box(px, 13, 9, 18, 57, METAL)
    # Traverse unit on the column, its arm and the stylus tip.
    box(px, 10, 22, 44, 32, DARK)
    box(px, 11, 23, 43, 31, LIGHT)
    box(px, 14, 25, 30, 27, ACCENT)
    box(px, 44, 27, 76, 28, METAL)
    box(px, 75, 28, 76, 41, METAL)
    # The part on the base under the stylus.
    box(px, 56, 42, 88, 57, DARK)
    box(px, 57, 43, 87, 57, PART)
    return px


def desk_tester():
    px = canvas()
    # Tester body with display, keys and a paper slot.
    box(px, 4, 10, 56, 62, DARK)
    box(px, 5, 11, 55, 61, LIGHT)
    box(px, 9, 15, 51, 35, DARK)
    box(px, 10, 16, 50, 34, SCREEN)
    for i, n in enumerate([28, 20, 34]):
        box(px, 13, 19 + 5 * i, 13 + n, 21 + 5 * i, TEXT)
    for k in range(4):
        box(px, 9 + 11 * k, 42, 16 + 11 * k, 48, METAL)
    box(px, 9, 54, 51, 56, DARK)
    # Drive unit with the stylus, joined by its cable.
    box(px, 64, 34, 90, 48, DARK)
    box(px, 65, 35, 89, 47, METAL)
    box(px, 67, 38, 78, 40, ACCENT)
    box(px, 60, 48, 86, 50, METAL)
    box(px, 60, 50, 61, 57, METAL)
    for x in range(56, 65):
        px[40][x] = DARK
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


write_bmp("src/res/formzolyvelkplus_554.bmp", bench_profiler())
write_bmp("src/res/perthometers4p_646.bmp", desk_tester())
