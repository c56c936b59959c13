#!/usr/bin/env python3
"""Draws the profile distance study toolbar (src/res/toolbar420.bmp): 16 x 15 buttons, 24-bit, light
grey transparent. The colour, lines and scale buttons come from the profile study toolbar, the
extremums and parameter-list buttons from the surface distance toolbar; the two measure types are
drawn here. Run from the repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write

CURVE, MARK = (0, 0, 200), (200, 0, 0)


def profile(px):
    heights = [9, 8, 8, 7, 8, 9, 10, 10, 9, 7, 6, 6, 7, 8]
    return dots(px, [(x + 1, y) for x, y in enumerate(heights)], CURVE)


def coordinates():  # a cursor line on the profile and the point it reads
    px = profile(blank())
    px = dots(px, span(9, 1, 9, 13), INK)
    px = dots(px, [(x, 7) for x in range(1, 15, 2)], DARK)
    return dots(px, span(8, 6, 10, 8), MARK)


def pairs():  # two pairs of bars over the profile
    px = profile(blank())
    for x in (2, 6, 9, 13):
        px = dots(px, span(x, 1, x, 13), INK)
    return dots(px, [(3, 3), (4, 3), (5, 3), (10, 3), (11, 3), (12, 3)], MARK)


p = read_buttons("src/res/toolbar375.bmp")
m = read_buttons("src/res/toolbar376.bmp")
write("src/res/toolbar420.bmp",
      [p[0], p[1], p[2], p[3], p[5], coordinates(), pairs(), m[7], p[7], p[9], p[10], p[11], p[12], m[13]])
