#!/usr/bin/env python3
"""Draws the palette frame's toolbar (src/res/toolbar423.bmp: palette, slices, background, non-measured
colour, graduation left, graduation right, heights, depths, centred, fixed scale) and the operator
history's (src/res/toolbar380.bmp: background, surface box colour, operator box colour): 16 x 15
buttons, 24-bit, light grey transparent. Buttons that the image study's toolbar already shows are taken
from it. Run from the repository's root after changing one."""
import os

from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "src", "res")
STRIP = [(0, 0, 160), (0, 128, 255), (0, 200, 100), (255, 220, 0), (255, 120, 0), (200, 0, 0)]
SURFACE, OPERATOR = (0, 160, 200), (255, 200, 0)


def box(px, x0, y0, x1, y1, c):
    return dots(px, span(x0, y0, x1, y0) + span(x0, y1, x1, y1) + span(x0, y0, x0, y1) + span(x1, y0, x1, y1), c)


def graduated(strip_left):
    """A colour strip with ticks and label dots on the other side."""
    px = blank()
    x0 = 2 if strip_left else 10
    for y in range(1, 14):
        c = STRIP[min(5, (13 - y) * 6 // 13)]
        dots(px, span(x0, y, x0 + 3, y), c)
    box(px, x0, 1, x0 + 3, 13, INK)
    for y in (1, 5, 9, 13):
        if strip_left:
            dots(px, span(7, y, 8, y) + span(10, y, 13, y), INK)
        else:
            dots(px, span(7, y, 8, y) + span(2, y, 5, y), INK)
    return px


def boxes(fill):
    """A column of three boxes joined by a line; the filled ones in the colour."""
    px = blank()
    for k, (y0, y1) in enumerate(((0, 3), (6, 8), (11, 14))):
        c = fill if (fill == OPERATOR) == (k == 1) else PAPER
        dots(px, [(x, y) for x in range(4, 12) for y in range(y0 + 1, y1)], c)
        box(px, 3, y0, 12, y1, INK)
    dots(px, span(7, 4, 7, 5) + span(7, 9, 7, 10), DARK)
    return px


def main():
    image = read_buttons(os.path.join(RES, "toolbar379.bmp"))
    # the image study's order: palette, slices, background, NM, graduations, scale, heights, depths, centred, fixed
    palette = [image[0], image[1], image[2], image[3], graduated(True), graduated(False),
               image[6], image[7], image[8], image[9]]
    write(os.path.join(RES, "toolbar423.bmp"), palette)
    write(os.path.join(RES, "toolbar380.bmp"), [image[2], boxes(SURFACE), boxes(OPERATOR)])


if __name__ == "__main__":
    main()
