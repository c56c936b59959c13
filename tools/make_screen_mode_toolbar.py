#!/usr/bin/env python3
"""Draws the screen interface's toolbar (src/res/toolbar607.bmp) from the main toolbar's buttons
(21 x 21, 8-bit, same colour table): open, print, document mode, help. The document-mode button is
a sheet of paper with its margins drawn in, the page the document mode goes back to. Run from the
repository's root after changing one."""
import struct

SIZE = 21
SRC, DST = "src/res/toolbar101.bmp", "src/res/toolbar607.bmp"

data = open(SRC, "rb").read()
offset, = struct.unpack_from("<I", data, 10)
header_size, = struct.unpack_from("<I", data, 14)
width, height = struct.unpack_from("<ii", data, 18)
colours, = struct.unpack_from("<I", data, 46)
colours = colours or 256
table = data[14 + header_size:14 + header_size + 4 * colours]
stride = (width + 3) & ~3


def button(k):
    return [[data[offset + (height - 1 - y) * stride + k * SIZE + x] for x in range(SIZE)] for y in range(SIZE)]


def nearest(rgb):
    best, index = None, 0
    for i in range(colours):
        b, g, r = table[4 * i:4 * i + 3]
        d = (r - rgb[0]) ** 2 + (g - rgb[1]) ** 2 + (b - rgb[2]) ** 2
        if best is None or d < best:
            best, index = d, i
    return index


def document_mode():
    back = button(0)[0][0]  # the buttons' transparent background
    ink, paper, margin = nearest((0, 0, 0)), nearest((255, 255, 255)), nearest((128, 128, 128))
    px = [[back] * SIZE for _ in range(SIZE)]
    for y in range(2, 19):
        for x in range(4, 17):
            px[y][x] = ink if x in (4, 16) or y in (2, 18) else paper
    for x in range(6, 15):
        px[4][x] = px[16][x] = margin
    for y in range(4, 17):
        px[y][6] = px[y][14] = margin
    for y in (7, 9, 11, 13):
        for x in range(8, 13):
            px[y][x] = ink
    return px


buttons = [button(1), button(7), document_mode(), button(10)]
w = SIZE * len(buttons)
out_stride = (w + 3) & ~3
rows = b"".join(bytes(v for px in buttons for v in px[y]) + b"\0" * (out_stride - w) for y in range(SIZE - 1, -1, -1))
info = struct.pack("<IiiHHIIiiII", 40, w, SIZE, 1, 8, 0, len(rows), 2835, 2835, colours, colours)
head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(table) + len(rows), 0, 0, 14 + 40 + len(table))
open(DST, "wb").write(head + info + table + rows)
