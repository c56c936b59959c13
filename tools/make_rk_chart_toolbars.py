#!/usr/bin/env python3
"""Draws the toolbars of the Rk calculation profiles (src/res/toolbar396.bmp), control chart
(toolbar536.bmp), chart symbols (toolbar809.bmp) and critical size (toolbar890.bmp) studies: 16 x 15
buttons, 24-bit, light grey transparent. Colour, lines, dimensions, scale, raw-profile, filter and
parameter-list buttons come from the existing study toolbars; the others are drawn here. Run from the
repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write

RAW, LINE, CURVE = (0, 0, 200), (200, 0, 0), (0, 120, 0)


def rough(y0):
    return [(x, y0 + (x % 3) - 1) for x in range(1, 15)]


def holed(y0):  # a rough profile with a deep narrow groove
    return [(x, y0 + (x % 3) - 1) for x in range(1, 15) if x not in (7, 8)] + span(7, y0, 7, y0 + 5) + span(8, y0, 8, y0 + 5)


def swatch(points, c):
    px = dots(blank(), points, INK)
    return dots(px, [(x, y) for x in range(2, 14) for y in range(11, 14)], c)


def first_line():  # the grooved profile and a mean line pulled down by the groove
    px = dots(blank(), holed(4), DARK)
    return dots(px, [(x, 7 + (1 if 5 <= x <= 10 else 0)) for x in range(1, 15)], LINE)


def filled():  # the groove filled up to the line
    return dots(blank(), rough(6) + span(7, 6, 7, 8) + span(8, 6, 8, 8), RAW)


def second_line():  # the grooved profile and a straight mean line
    px = dots(blank(), holed(4), DARK)
    return dots(px, [(x, 5) for x in range(1, 15)], LINE)


def roughness():
    px = dots(blank(), [(x, 7) for x in range(0, 16)], DARK)
    return dots(px, holed(7), RAW)


SYMBOLS = [
    span(4, 7, 11, 7) + span(7, 4, 7, 11),  # plus
    [(4 + k, 4 + k) for k in range(8)] + [(11 - k, 4 + k) for k in range(8)],  # cross
    [(6, 3), (7, 3), (8, 3), (9, 3), (6, 12), (7, 12), (8, 12), (9, 12), (3, 6), (3, 7), (3, 8), (3, 9),
     (12, 6), (12, 7), (12, 8), (12, 9), (4, 4), (5, 4), (4, 5), (11, 4), (10, 4), (11, 5), (4, 11), (4, 10),
     (5, 11), (11, 11), (10, 11), (11, 10)],  # circle
    span(4, 4, 11, 4) + span(4, 11, 11, 11) + span(4, 4, 4, 11) + span(11, 4, 11, 11),  # square
    span(3, 11, 12, 11) + [(3 + k // 2, 11 - k) for k in range(9)] + [(12 - k // 2, 11 - k) for k in range(9)],  # triangle
    [(7 + k, 3 + k) for k in range(5)] + [(7 - k, 3 + k) for k in range(5)] + [(7 + k, 11 - k) for k in range(5)]
    + [(7 - k, 11 - k) for k in range(5)],  # diamond
    span(3, 3, 12, 3) + [(3 + k // 2, 3 + k) for k in range(9)] + [(12 - k // 2, 3 + k) for k in range(9)],  # inverted
]


def symbol(points):
    return dots(blank(), points, INK)


def critical_size():  # a profile shortened step by step
    px = dots(blank(), rough(5), RAW)
    return dots(px, [(x, 11) for x in range(1, 15)] + span(5, 9, 5, 13) + span(9, 9, 9, 13) + span(13, 9, 13, 13), DARK)


def critical_spacing():  # the same profile sampled more and more sparsely
    px = dots(blank(), [(x, 5 + (x % 3) - 1) for x in range(1, 15, 2)], RAW)
    return dots(px, [(x, 11) for x in range(1, 15, 3)] + [(x, 12) for x in range(1, 15, 3)], DARK)


def step():  # an arrow between two bars
    return dots(blank(), span(3, 3, 3, 11) + span(12, 3, 12, 11) + span(4, 7, 11, 7) + [(5, 6), (5, 8), (10, 6), (10, 8)], INK)


def export():  # a page and a curve leaving it
    px = dots(blank(), span(2, 2, 9, 2) + span(2, 13, 9, 13) + span(2, 2, 2, 13) + span(9, 2, 9, 13), DARK)
    return dots(px, [(4, 10), (5, 9), (6, 9), (7, 7), (8, 6), (9, 6), (10, 5), (11, 4), (12, 4), (13, 3)], RAW)


def parameter():  # "P" beside a curve
    px = dots(blank(), span(2, 3, 2, 12) + span(3, 3, 5, 3) + span(3, 7, 5, 7) + span(6, 4, 6, 6), INK)
    return dots(px, [(8, 10), (9, 8), (10, 9), (11, 6), (12, 7), (13, 5)], RAW)


p = read_buttons("src/res/toolbar375.bmp")
f = read_buttons("src/res/toolbar392.bmp")
s = read_buttons("src/res/toolbar464.bmp")
write("src/res/toolbar396.bmp",
      [p[0], p[1], p[2], swatch(rough(5), RAW), p[3], p[5], first_line(), filled(), second_line(), roughness(), f[9],
       p[7], p[8], p[9], p[10], p[11], p[12], f[16]])
write("src/res/toolbar536.bmp", [p[0], p[1], p[2], p[3], p[5], symbol(SYMBOLS[0]), p[7], p[12], s[-1]])
write("src/res/toolbar809.bmp", [symbol(points) for points in SYMBOLS])
write("src/res/toolbar890.bmp",
      [p[0], p[1], p[2], p[3], p[5], critical_size(), critical_spacing(), step(), export(), parameter()])
