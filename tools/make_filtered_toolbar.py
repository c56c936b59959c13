#!/usr/bin/env python3
"""Draws the roughness and waviness study toolbar (src/res/toolbar392.bmp): 16 x 15 buttons, 24-bit,
light grey transparent. The colour, lines, dimensions and scale buttons are taken from the profile
study toolbar; the curve colours, the curve switches and the filter are drawn here. Run from the
repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, W, blank, dots, read_buttons, write

RAW, ROUGH, WAVY = (0, 0, 200), (0, 150, 0), (200, 0, 0)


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


p = read_buttons("src/res/toolbar375.bmp")
write("src/res/toolbar392.bmp",
      [p[0], p[1], p[2], p[5], p[3], colour_of(rough(5), ROUGH), colour_of(wavy(4), WAVY), curve(rough(7), ROUGH),
       curve(wavy(6), WAVY), raw_profile(), p[7], p[8], p[9], p[10], p[11], p[12], filter_button()])
