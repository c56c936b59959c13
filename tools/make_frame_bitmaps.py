#!/usr/bin/env python3
"""Draws the frame toolbars' bitmaps (src/res/toolbar363.bmp and toolbar401.bmp): 16 x 15 buttons,
24-bit, light grey (192, 192, 192) transparent. Run from the repository's root after changing one."""
import struct

W, H = 16, 15
BACK = (192, 192, 192)
BLACK, GREY, WHITE = (0, 0, 0), (128, 128, 128), (255, 255, 255)
RED, BLUE, GREEN, YELLOW = (200, 0, 0), (0, 0, 200), (0, 150, 0), (230, 200, 0)


class Glyph:
    def __init__(self):
        self.px = [[BACK] * W for _ in range(H)]

    def put(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def box(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge or fill:
                    self.put(x, y, c if edge else fill)

    def hline(self, x0, x1, y, c):
        for x in range(x0, x1 + 1):
            self.put(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(y0, y1 + 1):
            self.put(x, y, c)


def frame_with_side(side):
    g = Glyph()
    for x in range(2, 14, 2):
        g.put(x, 2, GREY), g.put(x, 12, GREY)
    for y in range(2, 13, 2):
        g.put(2, y, GREY), g.put(13, y, GREY)
    if side == "all":
        g.box(2, 2, 13, 12, BLACK)
        g.box(3, 3, 12, 11, BLACK)
    for s, (x0, y0, x1, y1) in {"left": (2, 2, 3, 12), "top": (2, 2, 13, 3),
                                "right": (12, 2, 13, 12), "bottom": (2, 11, 13, 12)}.items():
        if s == side:
            g.box(x0, y0, x1, y1, BLACK, BLACK)
    return g


def colour():
    g = Glyph()
    for (x0, y0), c in zip([(2, 2), (8, 2), (2, 8), (8, 8)], [RED, GREEN, BLUE, YELLOW]):
        g.box(x0, y0, x0 + 5, y0 + 4, BLACK, c)
    return g


def thickness():
    g = Glyph()
    for y0, n in [(2, 1), (5, 2), (9, 4)]:
        for k in range(n):
            g.hline(2, 13, y0 + k, BLACK)
    return g


def printer(crossed):
    g = Glyph()
    g.box(4, 1, 11, 5, BLACK, WHITE)
    g.box(1, 5, 14, 11, BLACK, GREY)
    g.box(4, 9, 11, 13, BLACK, WHITE)
    if crossed:
        for k in range(11):
            g.put(2 + k, 2 + k, RED), g.put(3 + k, 2 + k, RED)
            g.put(13 - k, 2 + k, RED), g.put(12 - k, 2 + k, RED)
    return g


def lock(closed):
    g = Glyph()
    g.box(3, 7, 12, 13, BLACK, YELLOW)
    shift = 0 if closed else 4
    g.vline(5 + shift, 3, 7, BLACK), g.vline(10 + shift, 3 if closed else 1, 7 if closed else 3, BLACK)
    g.hline(6 + shift, 9 + shift, 2, BLACK)
    if not closed:
        g.vline(10 + shift - 1, 1, 2, BLACK)
    g.vline(7, 9, 11, BLACK), g.vline(8, 9, 11, BLACK)
    return g


def overlap(accept):
    g = Glyph()
    if accept:
        g.box(1, 1, 9, 8, BLACK, WHITE)
        g.box(6, 6, 14, 13, BLACK, (160, 200, 255))
    else:
        g.box(1, 1, 6, 8, BLACK, WHITE)
        g.box(9, 6, 14, 13, BLACK, (160, 200, 255))
        g.vline(7, 0, 14, RED), g.vline(8, 0, 14, RED)
    return g


def aspect(keep):
    g = Glyph()
    g.box(1, 3, 14, 11, BLACK, WHITE)
    if keep:
        for k in range(7):
            g.put(4 + k, 9 - k * 6 // 7, BLUE)
        g.hline(8, 11, 4, BLUE), g.vline(11, 4, 6, BLUE)
    else:
        g.hline(3, 12, 7, BLUE)
        for k in range(3):
            g.vline(3 + k, 7 - k, 7 + k, BLUE), g.vline(12 - k, 7 - k, 7 + k, BLUE)
    return g


def write_bmp(path, glyphs):
    w = W * len(glyphs)
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(H - 1, -1, -1):
        row = bytearray()
        for g in glyphs:
            for r, gr, b in g.px[y]:
                row += bytes((b, gr, r))
        rows.append(bytes(row) + b"\0" * (stride - w * 3))
    data = b"".join(rows)
    head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, H, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + data)


common = [colour(), thickness(), frame_with_side("all"), frame_with_side("left"), frame_with_side("top"),
          frame_with_side("right"), frame_with_side("bottom"), printer(False), printer(True), lock(True),
          lock(False)]
write_bmp("src/res/toolbar363.bmp", common + [aspect(True), aspect(False)])
write_bmp("src/res/toolbar401.bmp", common + [overlap(True), overlap(False), aspect(True), aspect(False)])
