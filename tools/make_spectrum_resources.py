#!/usr/bin/env python3
"""Draws the frequency spectrum studies' resources: the surface spectrum's toolbar
(src/res/toolbar382.bmp), the profile spectrum's toolbar (src/res/toolbar399.bmp), 16 x 15 buttons,
24-bit, light grey transparent, and the cross-hair cursor (src/res/spectrum_cross301.bin, 32 x 32
monochrome). Palette, colours, colour scale, scale orientations, fixed scale, normalisation and the
parameter list are the image and step-height toolbars' buttons; linear and logarithm scales, the
window function and the zoom are drawn here. Run from the repository's root after changing one."""
import struct

from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

image = read_buttons("src/res/toolbar379.bmp")
step = read_buttons("src/res/toolbar896.bmp")
BLUE = (0, 0, 160)


def axes(px):
    dots(px, span(2, 1, 2, 13) + span(2, 13, 14, 13), INK)
    return px


def linear_scale():
    px = axes(blank())
    dots(px, [(3 + i, 12 - i) for i in range(11)], BLUE)
    return px


def log_scale():
    px = axes(blank())
    # a curve that rises fast and flattens, as a logarithm does
    ys = [12, 8, 6, 5, 4, 4, 3, 3, 3, 2, 2]
    dots(px, [(3 + i, y) for i, y in enumerate(ys)], BLUE)
    dots(px, span(4, 9, 4, 12), BLUE)
    return px


def window_function():
    px = axes(blank())
    # a bell that falls to zero at both ends
    ys = [12, 11, 8, 5, 3, 2, 3, 5, 8, 11, 12]
    dots(px, [(3 + i, y) for i, y in enumerate(ys)], BLUE)
    return px


def zoom():
    px = blank()
    for x in range(2, 9):
        for y in range(2, 9):
            if (x - 5) ** 2 + (y - 5) ** 2 <= 10:
                px[y][x] = PAPER
    dots(px, [(x, y) for x in range(1, 10) for y in range(1, 10) if 9 <= (x - 5) ** 2 + (y - 5) ** 2 <= 16], INK)
    dots(px, [(9 + i, 9 + i) for i in range(5)] + [(10 + i, 9 + i) for i in range(4)], DARK)
    dots(px, span(3, 5, 7, 5) + span(5, 3, 5, 7), INK)
    return px


# palette, background, colour scale; linear, logarithm; window; heights, depths, centred; fixed scale;
# normalise; parameter list
write("src/res/toolbar382.bmp", [image[0], image[2], image[5], linear_scale(), log_scale(), window_function(),
                                 image[6], image[7], image[8], image[9], image[10], step[19]])
# background, graph background; axes, curve, text colour; lines; linear, logarithm; window; zoom;
# parameter list
write("src/res/toolbar399.bmp", [step[0], step[1], step[2], step[3], step[4], step[13], linear_scale(), log_scale(),
                                 window_function(), zoom(), step[19]])


def cursor():
    px = {}
    for d in range(3, 14):
        for q in ((15 + d, 15), (15 - d, 15), (15, 15 + d), (15, 15 - d)):
            px[q] = "X"
    px[(15, 15)] = "X"
    out = dict(px)
    for (x, y) in px:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                q = (x + dx, y + dy)
                if q not in px and 0 <= q[0] < 32 and 0 <= q[1] < 32:
                    out[q] = "."
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):
        xr = ar = 0
        for x in range(32):
            c = out.get((x, y))
            bit = 1 << (31 - x)
            if c is None:
                ar |= bit
            elif c == ".":
                xr |= bit
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 0, 0)
    colours = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    body = header + colours + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, 15, 15, len(body), 22)
    with open("src/res/spectrum_cross301.bin", "wb") as f:
        f.write(directory + body)


cursor()
