#!/usr/bin/env python3
"""Draws the study toolbars of the volume of a hole or peak on a surface (src/res/toolbar393.bmp), of
the surface of a hole or peak on a profile (src/res/toolbar400.bmp) and of the two-cursor profile
frame (src/res/toolbar377.bmp): 16 x 15 buttons, 24-bit, light grey transparent. Buttons of commands
that other study toolbars already show are taken from those. Run from the repository's root."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write  # noqa: E402

HOLE, PEAK, LINE = (40, 80, 220), (220, 60, 40), (200, 0, 0)
# A relief with a hole in the middle and two banks, one point a column (x from 1 to 14).
RELIEF = [5, 4, 4, 5, 8, 11, 12, 11, 9, 6, 3, 3, 4, 5]


def relief(px, fill_below=None, line=None, fill_colour=HOLE, above=False):
    for x, y in enumerate(RELIEF, start=1):
        if line is not None:
            ly = line(x)
            if not above and y > ly:
                dots(px, span(x, ly, x, y - 1), fill_colour)
            if above and y < ly:
                dots(px, span(x, y + 1, x, ly), fill_colour)
        dots(px, [(x, y)], INK)
    if line is not None:
        dots(px, [(x, line(x)) for x in range(1, 15)], LINE)
    return px


def contour(closed=True, paste=False):  # a polygon; the paste button adds a board under it
    px = blank()
    if paste:
        dots(px, span(3, 1, 12, 1) + span(3, 14, 12, 14) + span(3, 1, 3, 14) + span(12, 1, 12, 14), DARK)
        dots(px, span(4, 2, 11, 13), PAPER)
    pts = [(5, 3), (10, 4), (12, 9), (8, 12), (4, 10), (5, 3)]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        n = max(abs(x1 - x0), abs(y1 - y0))
        dots(px, [(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)) for k in range(n + 1)], HOLE)
    if not paste:  # the copy button: a second outline behind
        dots(px, [(x + 2, y + 1) for x, y in [(12, 10), (13, 11), (11, 12), (9, 13)]], DARK)
    return dots(px, [(x, y) for x, y in pts[:-1]], INK)


def chords(vertical):  # a dimple crossed by parallel chords
    px = blank()
    dots(px, [(x, y) for x in range(3, 13) for y in range(3, 13) if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 22], HOLE)
    for k in (4, 7, 10):
        dots(px, span(k, 1, k, 14) if vertical else span(1, k, 14, k), INK)
    return px


def cover_plane(curved):  # a hole under a straight or a curved cover
    px = blank()
    line = (lambda x: 3 + round((x - 7.5) ** 2 / 12)) if curved else (lambda x: 4)
    return relief(px, line=line)


def order():  # "n" with a small arrow
    px = blank()
    dots(px, span(3, 5, 3, 12) + span(4, 5, 7, 5) + span(8, 6, 8, 12), INK)
    return dots(px, span(10, 9, 14, 9) + span(11, 10, 13, 10) + [(12, 11)], INK)


def analyse(peaks):  # the part below or above the line filled
    px = blank()
    return relief(px, line=lambda x: 8, fill_colour=PEAK if peaks else HOLE, above=peaks)


def fill_colour(colour):  # a swatch of the colour under a profile
    px = blank()
    dots(px, span(2, 11, 13, 14), colour)
    dots(px, span(2, 11, 13, 11) + span(2, 14, 13, 14) + span(2, 11, 2, 14) + span(13, 11, 13, 14), INK)
    return dots(px, [(x, min(y, 9)) for x, y in enumerate(RELIEF, start=1)], INK)


def method(kind):  # the four reference lines of the profile study
    px = blank()
    if kind == 0:  # the mean line
        return relief(px, line=lambda x: 8, above=False)
    if kind == 1:  # the water line at the lower bank
        return relief(px, line=lambda x: 6 if 5 <= x <= 12 else 15)
    if kind == 2:  # the line through the bank tops
        return relief(px, line=lambda x: round(4 + (x - 2) * (3 - 4) / 10) if 2 <= x <= 12 else 15)
    return relief(px, line=lambda x: round(5 + (x - 4) * (3 - 5) / 8) if 4 <= x <= 12 else 15)  # between bars


profile = read_buttons("src/res/toolbar375.bmp")
image = read_buttons("src/res/toolbar379.bmp")
text = read_buttons("src/res/toolbar386.bmp")
background, graph_back, axes, curve, text_colour = profile[0], profile[1], profile[2], profile[3], profile[5]
lines, heights, depths, centred, fixed = profile[7], profile[9], profile[10], profile[11], profile[12]
palette, nm_colour, colour_scale, normalize = image[0], image[3], image[5], image[10]
parameters = text[10]
write("src/res/toolbar393.bmp",
      [palette, background, nm_colour, colour_scale, contour(), contour(paste=True), chords(True), chords(False),
       cover_plane(False), cover_plane(True), order(), analyse(False), analyse(True), normalize, parameters])
write("src/res/toolbar400.bmp",
      [background, graph_back, axes, curve, text_colour, fill_colour(HOLE), fill_colour(PEAK), method(0), method(1),
       method(2), method(3), lines, heights, depths, centred, fixed, parameters])
write("src/res/toolbar377.bmp", [background, axes, curve, text_colour, lines, heights, depths, centred, fixed])
