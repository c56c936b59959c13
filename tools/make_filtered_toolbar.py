#!/usr/bin/env python3
"""Draws the roughness and waviness study toolbar (src/res/toolbar392.bmp): 16 x 15 buttons, 24-bit,
light grey transparent. The colour, lines, dimensions and scale buttons are taken from the profile
study toolbar; the curve colours, the curve switches and the filter are drawn here. Run from the
repository's root after changing one."""
import struct

W, H = 16, 15
GREY_BACK = (192, 192, 192)
INK, DARK = (0, 0, 0), (128, 128, 128)
RAW, ROUGH, WAVY = (0, 0, 200), (0, 150, 0), (200, 0, 0)


def read_buttons(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    buttons = []
    for k in range(width // W):
        px = []
        for y in range(H):
            row = data[offset + (height - 1 - y) * stride:]
            px.append([tuple(reversed(row[3 * x:3 * x + 3])) for x in range(k * W, (k + 1) * W)])
        buttons.append(px)
    return buttons


def blank():
    return [[GREY_BACK] * W for _ in range(H)]


def dots(px, points, c):
    for x, y in points:
        if 0 <= x < W and 0 <= y < H:
            px[y][x] = c
    return px


def rough(y0):
    return [(x, y0 + (x % 3) - 1) for x in range(1, 15)]


def wavy(y0):
    return [(x, y0 + (0 if x % 8 < 4 else 2) - (1 if x % 4 == 3 else 0)) for x in range(1, 15)]


def colour_of(points, c):
    """A curve over a swatch of its colour."""
    px = dots(blank(), points, INK)
    return dots(px, [(x, y) for x in range(2, 14) for y in range(11, 14)], c)


def curve(points, c):
    return dots(blank(), points, c)


def raw_profile():  # the raw profile with both parts faint behind
    px = dots(blank(), [(x, 9 + (x % 3) - 1 + (0 if x % 8 < 4 else 2)) for x in range(1, 15)], RAW)
    return dots(px, [(1, 2), (14, 2)] + [(x, 2) for x in range(1, 15, 2)], DARK)


def filter_button():  # a rough curve and its smooth mean line
    px = dots(blank(), rough(6), RAW)
    return dots(px, [(x, 10) for x in range(1, 15)], WAVY)


def write(path, buttons):
    w = W * len(buttons)
    stride = (w * 3 + 3) & ~3
    rows = b"".join(
        bytes(b for px in buttons for (r, g, bl) in px[y] for b in (bl, g, r)) + b"\0" * (stride - w * 3)
        for y in range(H - 1, -1, -1))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, H, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    open(path, "wb").write(head + info + rows)


p = read_buttons("src/res/toolbar375.bmp")
write("src/res/toolbar392.bmp",
      [p[0], p[1], p[2], p[5], p[3], colour_of(rough(5), ROUGH), colour_of(wavy(4), WAVY), curve(rough(7), ROUGH),
       curve(wavy(6), WAVY), raw_profile(), p[7], p[8], p[9], p[10], p[11], p[12], filter_button()])
