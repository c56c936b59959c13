#!/usr/bin/env python3
"""Draws the study toolbars of the one-grain measurement (src/res/toolbar413.bmp) and of the grain
parameter distribution (src/res/toolbar419.bmp): 16 x 15 buttons, 24-bit, light grey transparent.
Buttons of commands that other study toolbars already show are taken from those; the three grain
colour buttons are drawn here. Run from the repository's root after changing one."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from toolbar_bitmaps import INK, blank, dots, read_buttons, write  # noqa: E402

GRAIN, SELECTED, BACK = (40, 90, 200), (220, 50, 40), (250, 220, 90)
# Three grains on a square field: (centre x, centre y, radius).
GRAINS = [(4, 4, 2), (11, 4, 2), (7, 10, 2)]


def inside(x, y, g):
    cx, cy, r = g
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1


def grains(fill_back, fill_grain, fill_selected):
    px = blank()
    field = [(x, y) for x in range(1, 15) for y in range(1, 14)]
    dots(px, field, fill_back)
    for k, g in enumerate(GRAINS):
        dots(px, [p for p in field if inside(p[0], p[1], g)], fill_selected if k == 2 else fill_grain)
    # The grains' outlines in ink, so the button reads whatever its fill.
    edge = [(x, y) for (x, y) in field if any(inside(x, y, g) for g in GRAINS)
            and not all(any(inside(x + dx, y + dy, g) for g in GRAINS) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))]
    dots(px, edge, INK)
    frame = [(x, y) for x in range(0, 16) for y in (0, 14)] + [(x, y) for x in (0, 15) for y in range(0, 15)]
    return dots(px, frame, INK)


white = (255, 255, 255)
abbott = read_buttons("src/res/toolbar369.bmp")
chart = read_buttons("src/res/toolbar536.bmp")
image = read_buttons("src/res/toolbar379.bmp")
background, graph_back, axes, text, histogram, bars, fixed = (abbott[0], abbott[1], abbott[2], abbott[3], abbott[4],
                                                              abbott[10], abbott[13])
lines, parameters, normalize = chart[6], chart[8], image[10]
write("src/res/toolbar413.bmp",
      [background, grains(BACK, white, white), grains(white, GRAIN, GRAIN), grains(white, white, SELECTED), normalize,
       parameters])
write("src/res/toolbar419.bmp", [background, graph_back, axes, text, histogram, bars, lines, parameters, fixed])
