#!/usr/bin/env python3
"""Draws the study toolbars of the volume of islands (src/res/toolbar424.bmp) and of the slices
(src/res/toolbar378.bmp): 16 x 15 buttons, 24-bit, light grey transparent. Buttons of commands that
other study toolbars already show are taken from those; the slice buttons are drawn here. Run from
the repository's root after changing one."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write  # noqa: E402

LOW, MID, HIGH = (40, 80, 220), (40, 170, 60), (220, 60, 40)


def slab(px, y0, y1, colour):
    dots(px, span(1, y0, 14, y1), colour)
    return dots(px, span(1, y0, 14, y0) + span(1, y1, 14, y1) + span(1, y0, 1, y1) + span(14, y0, 14, y1), INK)


def slice_colour(which):  # three stacked slices, the one whose colour the button changes filled
    px = blank()
    for k, (y0, y1) in enumerate([(10, 13), (6, 9), (2, 5)]):
        slab(px, y0, y1, [LOW, MID, HIGH][k] if k == which else (255, 255, 255))
    return px


def thresholds(levels):  # a relief cut by one or two dashed lines
    px = blank()
    relief = [11, 9, 6, 4, 5, 8, 10, 7, 3, 2, 5, 9, 12, 11]
    for x, y in enumerate(relief, start=1):
        dots(px, span(x, y, x, 13), DARK)
    for y in levels:
        dots(px, [(x, y) for x in range(0, 16, 2)], (200, 0, 0))
    return px


def falling():  # a level line with an arrow down
    px = blank()
    dots(px, span(1, 3, 14, 3), (200, 0, 0))
    dots(px, span(7, 5, 8, 11), INK)
    return dots(px, span(4, 9, 11, 9) + span(5, 10, 10, 10) + span(6, 11, 9, 11) + span(7, 12, 8, 12), INK)


def percent():  # a percent sign
    px = blank()
    dots(px, span(2, 2, 4, 4) + span(11, 10, 13, 12), INK)
    return dots(px, [(12 - k, 2 + k) for k in range(11)], INK)


def low_colour():  # the islands' low slice: a relief over a coloured base
    px = blank()
    relief = [12, 10, 7, 5, 6, 9, 11, 8, 4, 3, 6, 10, 12, 12]
    for x, y in enumerate(relief, start=1):
        dots(px, span(x, y, x, 9), DARK)
    return dots(px, span(1, 10, 14, 13), LOW)


profile = read_buttons("src/res/toolbar375.bmp")
image = read_buttons("src/res/toolbar379.bmp")
text = read_buttons("src/res/toolbar386.bmp")
background, text_colour = profile[0], profile[5]
heights, depths, centred = profile[9], profile[10], profile[11]
palette, nm_colour, normalize = image[0], image[3], image[10]
parameters = text[10]
write("src/res/toolbar424.bmp",
      [palette, background, nm_colour, text_colour, low_colour(), heights, depths, centred, normalize, parameters])
write("src/res/toolbar378.bmp",
      [background, nm_colour, text_colour, slice_colour(0), slice_colour(1), slice_colour(2), thresholds([7]),
       thresholds([5, 10]), falling(), percent(), heights, depths, centred, normalize, parameters])
