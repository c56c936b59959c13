#!/usr/bin/env python3
"""Draws the study toolbars of the graphical bearing-curve studies: the Rk/Sk and Rq studies
(src/res/toolbar397.bmp) and the volume parameters (src/res/toolbar888.bmp). 16 x 15 buttons, 24-bit,
light grey transparent. Colour buttons shared with other studies are taken from their toolbars; the
areas, zones, limits and filter buttons are drawn here. Run from the repository's root after
changing one."""
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write

CURVE = (200, 0, 0)
ZONES = [(255, 160, 0), (0, 170, 0), (0, 120, 255), (160, 0, 200)]


def bearing(px, colour=CURVE):
    # From 0 % at the top to 100 % at the bottom, steepest in the middle.
    xs = [1, 2, 3, 5, 6, 7, 7, 8, 8, 9, 10, 12, 14]
    for y, x in enumerate(xs, start=1):
        dots(px, [(x, y)], colour)
        if y > 1:
            dots(px, span(min(x, xs[y - 2]), y, max(x, xs[y - 2]), y), colour)
    return px


def areas():  # the two triangles of the construction
    px = blank()
    for k in range(5):
        dots(px, span(1, 1 + k, 5 - k, 1 + k), (0, 150, 150))
        dots(px, span(10 + k, 9 + k, 14, 9 + k), (0, 150, 150))
    return dots(px, [(2 + k, 2 + k) for k in range(11)], INK)


def filter_button():  # a rough line and its smooth mean line
    px = dots(blank(), [(x, 6 + (x % 3) - 1) for x in range(1, 15)], (0, 0, 200))
    return dots(px, [(x, 10) for x in range(1, 15)], CURVE)


def zone(k):  # the curve with the band of one zone filled
    px = blank()
    top, bottom = [(1, 5), (5, 9), (5, 9), (9, 14)][k]
    xs = [1, 2, 3, 5, 6, 7, 7, 8, 8, 9, 10, 12, 14, 14]
    for y in range(top, bottom + 1):
        x = xs[min(y - 1, len(xs) - 1)]
        if k in (0, 1):
            dots(px, span(1, y, x, y), ZONES[k])
        else:
            dots(px, span(x, y, 14, y), ZONES[k])
    return bearing(px, INK)


def limits():  # two dotted limit lines with a double arrow
    px = blank()
    dots(px, [(4, y) for y in range(1, 15, 2)] + [(11, y) for y in range(1, 15, 2)], DARK)
    return dots(px, span(5, 7, 10, 7) + [(6, 6), (6, 8), (9, 6), (9, 8)], INK)


profile = read_buttons("src/res/toolbar375.bmp")
abbott = read_buttons("src/res/toolbar369.bmp")
text = read_buttons("src/res/toolbar386.bmp")
background, graph_back, axes, text_colour = profile[0], profile[1], profile[2], profile[5]
curve_colour, parameters = abbott[5], text[10]
write("src/res/toolbar397.bmp",
      [background, graph_back, axes, text_colour, curve_colour, areas(), filter_button()])
write("src/res/toolbar888.bmp",
      [background, graph_back, axes, curve_colour, text_colour, zone(0), zone(1), zone(2), zone(3), limits(),
       parameters])
