#!/usr/bin/env python3
"""Draws the study toolbars of the graphical bearing-curve studies: the Rk/Sk and Rq studies
(src/res/toolbar397.bmp) and the volume parameters (src/res/toolbar888.bmp). 16 x 15 buttons, 24-bit,
light grey transparent. Colour buttons shared with other studies are taken from their toolbars; the
areas, zones, limits and filter buttons are drawn here. Run from the repository's root after
changing one."""
from toolbar_bitmaps import DARK, GREY_BACK, INK, blank, dots, read_buttons, span, write

CURVE = (200, 0, 0)
ZONES = [(255, 160, 0), (0, 170, 0), (0, 120, 255), (160, 0, 200)]


def areas():  # the two triangles of the construction
    px = blank()
    for k in range(5):
        dots(px, span(1, 1 + k, 5 - k, 1 + k), (0, 150, 150))
        dots(px, span(10 + k, 9 + k, 14, 9 + k), (0, 150, 150))
    return dots(px, [(2 + k, 2 + k) for k in range(11)], INK)


def filter_button():  # a rough line and its smooth mean line
    px = dots(blank(), [(x, 6 + (x % 3) - 1) for x in range(1, 15)], (0, 0, 200))
    return dots(px, [(x, 10) for x in range(1, 15)], CURVE)


def zone(k, curve_only):
    """The bearing-ratio curve of the curve-only button with the band of one zone filled: material
    (left of the curve) for the first two, void (right of it) for the others."""
    px = [row[:] for row in curve_only]
    top, bottom = [(1, 5), (5, 9), (5, 9), (9, 14)][k]
    for y in range(top, bottom + 1):
        ink = [x for x in range(2, 16) if px[y][x] != GREY_BACK]
        if not ink:
            continue
        xs = range(2, ink[0]) if k < 2 else range(ink[-1] + 1, 15)
        dots(px, [(x, y) for x in xs], ZONES[k])
    return px


def limits():  # two dotted limit lines with a double arrow
    px = blank()
    dots(px, [(4, y) for y in range(1, 15, 2)] + [(11, y) for y in range(1, 15, 2)], DARK)
    return dots(px, span(5, 7, 10, 7) + [(6, 6), (6, 8), (9, 6), (9, 8)], INK)


profile = read_buttons("src/res/toolbar375.bmp")
abbott = read_buttons("src/res/toolbar369.bmp")
text = read_buttons("src/res/toolbar386.bmp")
background, graph_back, axes, text_colour = profile[0], profile[1], profile[2], profile[5]
curve_colour, curve_only, parameters = abbott[5], abbott[9], text[10]
write("src/res/toolbar397.bmp",
      [background, graph_back, axes, text_colour, curve_colour, areas(), filter_button()])
write("src/res/toolbar888.bmp",
      [background, graph_back, axes, curve_colour, text_colour, zone(0, curve_only), zone(1, curve_only), zone(2, curve_only), zone(3, curve_only), limits(),
       parameters])
