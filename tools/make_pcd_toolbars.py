#!/usr/bin/env python3
"""Draws the study toolbar of the peak count distribution (src/res/toolbar417.bmp): 16 x 15 buttons,
24-bit, light grey transparent. The colour, bars and lines buttons are those of the other chart
toolbars; the counting modes, views, density and base level are drawn here. Run from the
repository's root after changing one."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from toolbar_bitmaps import DARK, INK, blank, dots, span, write  # noqa: E402
from toolbar_bitmaps import read_buttons  # noqa: E402

BAR, CURVE, ISLAND, WATER = (60, 110, 210), (210, 40, 40), (120, 80, 40), (70, 150, 230)


def axes(px):
    return dots(px, span(1, 1, 1, 13) + span(1, 13, 14, 13), INK)


def histogram(heights, colour=BAR):
    px = axes(blank())
    for k, h in enumerate(heights):
        x = 3 + 3 * k
        dots(px, span(x, 12 - h, x + 1, 12), colour)
    return px


def curve(points, colour=CURVE):
    px = axes(blank())
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        dots(px, [(round(x0 + (x1 - x0) * t / n), round(y0 + (y1 - y0) * t / n)) for t in range(n + 1)], colour)
    return px


def islands():
    # Three hills cut by a level line: the parts above it are the islands.
    px = blank()
    ridge = [13, 11, 8, 5, 4, 6, 9, 10, 8, 4, 3, 5, 8, 11, 13, 14]
    for x, top in enumerate(ridge):
        dots(px, span(x, top, x, 14), ISLAND if top < 8 else DARK)
    return dots(px, span(0, 7, 15, 7), INK)


def peaks():
    # The same relief with its watershed lines and a mark on each top.
    px = blank()
    ridge = [13, 11, 8, 5, 4, 6, 9, 10, 8, 4, 3, 5, 8, 11, 13, 14]
    for x, top in enumerate(ridge):
        dots(px, span(x, top, x, 14), DARK)
    dots(px, span(7, 2, 7, 14), WATER)
    return dots(px, [(4, 2), (3, 3), (4, 3), (5, 3), (10, 1), (9, 2), (10, 2), (11, 2)], CURVE)


def number():
    # "#" over bars: plain counts.
    px = histogram([3, 5, 2, 4])
    return dots(px, span(6, 1, 6, 6) + span(9, 1, 9, 6) + span(4, 2, 11, 2) + span(4, 5, 11, 5), INK)


def density():
    # A count over a square: peaks per unit area.
    px = blank()
    dots(px, span(2, 2, 13, 2) + span(2, 7, 13, 7) + span(2, 2, 2, 7) + span(13, 2, 13, 7), INK)
    dots(px, [(5, 4), (8, 5), (11, 3), (6, 6), (10, 6)], CURVE)
    dots(px, span(1, 9, 14, 9), INK)
    return dots(px, span(3, 11, 12, 11) + span(3, 13, 12, 13) + span(3, 11, 3, 13) + span(12, 11, 12, 13), DARK)


def base_level():
    # A log curve starting from a raised base line.
    px = curve([(2, 12), (5, 4), (8, 3), (11, 7), (14, 12)])
    return dots(px, span(5, 1, 5, 12), WATER)


abbott = read_buttons("src/res/toolbar369.bmp")
chart = read_buttons("src/res/toolbar536.bmp")
background, graph_back, axes_colour, text, bars_colour, bars = (abbott[0], abbott[1], abbott[2], abbott[3], abbott[4],
                                                                abbott[10])
curve_colour, lines = chart[3], chart[6]
write("src/res/toolbar417.bmp",
      [background, graph_back, axes_colour, text, bars_colour, curve_colour, bars, lines, islands(), peaks(),
       histogram([2, 6, 9, 5, 3]), curve([(2, 2), (5, 3), (8, 6), (11, 10), (14, 12)]),
       curve([(2, 12), (4, 5), (7, 3), (10, 6), (14, 11)], (40, 140, 60)), number(), density(), base_level()])
