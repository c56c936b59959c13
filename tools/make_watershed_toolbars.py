#!/usr/bin/env python3
"""Draws the motifs analysis toolbar (src/res/toolbar807.bmp): 16 x 15 buttons, 24-bit, light grey
transparent. The palette, colour, normalisation and parameter-list buttons are those of the image and
islands studies; the marker button starts as the plus of the symbol toolbar. Run from the
repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

image = read_buttons("src/res/toolbar379.bmp")
islands = read_buttons("src/res/toolbar424.bmp")
symbols = read_buttons("src/res/toolbar809.bmp")
RED, BLUE, GREEN, YELLOW = (200, 0, 0), (0, 0, 200), (0, 150, 0), (230, 200, 0)


def box(px, x0, y0, x1, y1, c):
    return dots(px, span(x0, y0, x1, y0) + span(x0, y1, x1, y1) + span(x0, y0, x0, y1) + span(x1, y0, x1, y1), c)


def fill(px, x0, y0, x1, y1, c):
    return dots(px, [(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)], c)


def outlines(px, c):
    """Two basins meeting along a crooked line."""
    pts = [(2, 2), (3, 3), (4, 4), (5, 5), (6, 6), (7, 7), (8, 7), (9, 8), (10, 9), (11, 10), (12, 11), (13, 12)]
    pts += [(7, 2), (7, 3), (7, 4), (7, 5), (7, 6), (8, 8), (7, 9), (6, 10), (5, 11), (4, 12)]
    return dots(px, pts, c)


def image_bk():
    px = fill(blank(), 1, 1, 14, 13, PAPER)
    px = box(px, 1, 1, 14, 13, INK)
    return fill(px, 4, 4, 11, 10, DARK)


def points_colour():
    px = fill(blank(), 1, 11, 14, 13, RED)
    for cx, cy in ((4, 4), (11, 3), (7, 7)):
        dots(px, span(cx - 1, cy, cx + 1, cy) + span(cx, cy - 1, cx, cy + 1), INK)
    return px


def watershed_colour():
    px = fill(blank(), 1, 11, 14, 13, BLUE)
    return outlines(px, INK)


def view(kind):
    px = box(blank(), 1, 1, 14, 13, INK)
    if kind == 1:
        fill(px, 2, 2, 13, 12, (120, 170, 220))
    elif kind == 2:
        fill(px, 2, 2, 13, 12, PAPER)
    elif kind == 3:
        fill(px, 2, 2, 7, 7, RED), fill(px, 8, 2, 13, 7, GREEN), fill(px, 2, 8, 7, 12, YELLOW)
        fill(px, 8, 8, 13, 12, BLUE)
    else:
        fill(px, 2, 2, 13, 12, (170, 170, 170)), fill(px, 5, 4, 10, 9, RED)
    if kind != 3:
        dots(px, span(7, 2, 7, 12) + span(2, 7, 13, 7), INK if kind != 4 else DARK)
    return px


def motifs(closed):
    px = box(blank(), 1, 1, 14, 13, DARK)
    if closed:
        return box(px, 4, 4, 11, 10, INK)
    return dots(px, span(1, 5, 8, 5) + span(8, 5, 8, 13), INK)


def peak(up):
    px = blank()
    for k in range(6):
        y = 3 + k if up else 11 - k
        dots(px, [(7 - k, y), (8 + k, y)], INK)
    return dots(px, span(1, 12 if up else 2, 14, 12 if up else 2), DARK)


def options():
    px = blank()
    dots(px, span(2, 3, 13, 3) + span(2, 7, 13, 7) + span(2, 11, 13, 11), DARK)
    return fill(fill(fill(px, 4, 2, 5, 4, INK), 9, 6, 10, 8, INK), 6, 10, 7, 12, INK)


write("src/res/toolbar807.bmp", [image[0], image[2], image_bk(), image[3], points_colour(), watershed_colour(),
                                 symbols[0], view(1), view(2), view(3), view(4), motifs(False), motifs(True),
                                 peak(True), peak(False), options(), image[10], islands[9]])
