#!/usr/bin/env python3
"""Draws the KV-6 roughness tester's picture shown by its measurement dialogs (src/res/korvanekv6_667.bmp,
96 x 72, 24-bit: the bench unit with its printer slot, display and keys, the drive on its column with
the stylus on a part). Run from the repository's root (python3 tools/make_kv6_resources.py) after
changing the picture."""
import struct

W, H = 96, 72
BACK = (236, 236, 236)
BODY, DARK, SCREEN, TRACE = (214, 218, 224), (45, 45, 52), (120, 170, 210), (15, 40, 90)
KEY, STYLUS, PART, PAPER = (200, 80, 40), (160, 160, 170), (150, 140, 120), (250, 250, 245)


def picture():
    px = [[BACK] * W for _ in range(H)]

    def box(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                px[y][x] = c

    # Bench unit: rim, body, printer slot with paper, display with a profile, a row of keys.
    box(4, 22, 50, 66, DARK)
    box(5, 23, 49, 65, BODY)
    box(9, 26, 45, 28, DARK)
    box(14, 16, 40, 27, PAPER)
    box(9, 32, 45, 48, DARK)
    box(10, 33, 44, 47, SCREEN)
    for x in range(11, 44):
        y = 40 + int(3 * ((x * 5) % 7 - 3) / 3)
        px[y][x] = TRACE
    for k in range(5):
        box(9 + 8 * k, 54, 13 + 8 * k, 58, KEY)
    # Column, drive unit, stylus and the part under it.
    box(84, 10, 87, 62, DARK)
    box(58, 24, 86, 34, DARK)
    box(59, 25, 85, 33, BODY)
    box(60, 35, 78, 36, STYLUS)
    box(60, 37, 61, 49, STYLUS)
    for x in range(50, 60):
        px[44][x] = DARK
    box(54, 50, 92, 62, PART)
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


write_bmp("src/res/korvanekv6_667.bmp", picture())
