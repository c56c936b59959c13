#!/usr/bin/env python3
"""Draws the study toolbars of the continuous (src/res/toolbar372.bmp) and wire-mesh (374) axonometric
frames, 16 x 15 buttons, 24-bit, light grey transparent, and the rotation cursor of the continuous
frame (src/res/rotate3d715.bin, 32 x 32 monochrome). Buttons other study toolbars show are taken from
those; the rest are drawn here. Run from the repository's root after changing one."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_contour_cursors import arrow_cursor, write_cursor  # noqa: E402
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write  # noqa: E402

RED, GREEN, BLUE, GREY = (200, 0, 0), (0, 150, 0), (0, 0, 200), (160, 160, 160)


def block(top, side):  # an oblique block: its top face and its front face
    px = blank()
    for y in range(3, 8):
        dots(px, span(2 + (7 - y), y, 11 + (7 - y), y), top)
    for y in range(8, 13):
        dots(px, span(2, y, 11, y), side)
    return dots(px, span(2, 8, 11, 8) + span(11, 8, 11, 12) + span(11, 8, 15, 3), INK)


def line(x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return [(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)) for k in range(n + 1)]


def mesh(gap):  # an oblique grid, coarse or fine
    px = blank()
    for k in range(0, 10, gap):
        dots(px, line(1 + k, 12, 5 + k, 3), INK)
        dots(px, line(1 + k * 4 // 9, 12 - k, 10 + k * 4 // 9, 12 - k), INK)
    return px


def shading(kind):  # the surface filled: height colours, grey relief, lit relief
    px = blank()
    for x in range(1, 15):
        h = 9 - round(4 * math.sin(x / 2.5))
        for y in range(h, 14):
            if kind == 0:
                c = (min(255, 25 * (14 - y)), 80, max(0, 255 - 25 * (14 - y)))
            elif kind == 1:
                c = (60 + 12 * x, 60 + 12 * x, 60 + 12 * x)
            else:
                c = (230, 200, 120) if (x + y) % 4 else (120, 90, 40)
            px[y][x] = c
    return px


def colour_swatch(c):  # a brush over a swatch of the colour
    px = dots(blank(), span(10, 1, 6, 8) + span(11, 1, 7, 8), DARK)
    return dots(px, [(x, y) for x in range(2, 14) for y in range(10, 14)], c)


def gap_popup():  # numbers of points per cell
    px = mesh(3)
    return dots(px, span(11, 1, 11, 6) + span(10, 2, 10, 2) + span(10, 6, 12, 6), RED)


def rotate_sign(px, cx=23, cy=23):
    for a in range(20, 330, 6):
        t = math.radians(a)
        px[(round(cx + 6 * math.cos(t)), round(cy + 6 * math.sin(t)))] = "X"
    for dx, dy in ((0, 0), (-1, -1), (-2, -2), (1, -1), (2, -2)):
        px[(cx + 6 + dx, cy - 1 + dy)] = "X"


image = read_buttons("src/res/toolbar379.bmp")  # palette, slices, background, non-measured, graduations,
# colour scale, heights, depths, centred, fixed scale, normalise
photo = read_buttons("src/res/toolbar384.bmp")  # ..., alpha (4), beta (5), rotate (6), ..., contrast (9),
# intensity (10)
palette, _, background, _, graduations, scale, heights, depths, centred, fixed, normalise = image[:11]
alpha, beta, rotate, contrast, intensity = photo[4], photo[5], photo[6], photo[9], photo[10]
under, lines, bulk = colour_swatch(BLUE), colour_swatch(RED), block(GREY, DARK)
write("src/res/toolbar372.bmp", [palette, background, under, bulk, rotate, alpha, beta, mesh(4), mesh(2),
                                 shading(0), shading(1), shading(2), contrast, intensity, graduations, scale,
                                 heights, depths, centred, fixed, normalise])
write("src/res/toolbar374.bmp", [palette, background, under, lines, bulk, gap_popup(), rotate, alpha, beta,
                                 graduations, scale, heights, depths, centred, fixed, normalise])
cursor, hot = arrow_cursor(rotate_sign)
write_cursor("src/res/rotate3d715.bin", cursor, hot)
