#!/usr/bin/env python3
"""Draws the study toolbar of the series of profiles (src/res/toolbar418.bmp; the slope histogram shares
the control chart's, drawn by make_rk_chart_toolbars.py): 16 x 15 buttons, 24-bit, light grey transparent. Buttons of
commands the profile and measurement study toolbars already show are taken from those; the rest are
drawn here. Run from the repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write

SERIES, CURRENT, ENVELOPE = (150, 150, 150), (0, 0, 200), (200, 0, 0)


def wave(y0, phase=0):
    return [(x, y0 + [0, -1, -1, 0, 1, 1][(x + phase) % 6]) for x in range(1, 15)]


def swatch(px, c):
    return dots(px, [(x, y) for x in range(2, 14) for y in range(11, 14)], c)


def series_colour():  # three stacked profiles over a swatch
    px = blank()
    for k, y in enumerate((2, 5, 8)):
        dots(px, wave(y, k), INK)
    return swatch(px, SERIES)


def envelope_colour():  # two envelopes around a profile, over a swatch
    px = dots(blank(), span(1, 2, 14, 2) + span(1, 8, 14, 8), INK)
    dots(px, wave(5), DARK)
    return swatch(px, ENVELOPE)


def arrow(right):  # a filled triangle, pointing left or right
    px = blank()
    for k in range(6):
        x = 4 + k if right else 11 - k
        dots(px, span(x, 2 + k, x, 12 - k), INK)
    return px


def cinema():  # a film strip
    px = dots(blank(), span(2, 3, 13, 3) + span(2, 11, 13, 11) + span(2, 3, 2, 11) + span(13, 3, 13, 11), INK)
    for x in (4, 7, 10):
        dots(px, span(x, 5, x + 1, 9), DARK)
    return dots(px, [(x, 1) for x in range(2, 14, 2)] + [(x, 13) for x in range(2, 14, 2)], INK)


def current_profile():
    return dots(blank(), wave(7), CURRENT)


def all_profiles():
    px = blank()
    for k, y in enumerate((3, 6, 9, 12)):
        dots(px, wave(y, k), SERIES if k != 1 else CURRENT)
    return px


def envelope(y_line):  # the profile faint, one envelope line in colour
    px = dots(blank(), wave(7), SERIES)
    return dots(px, span(1, y_line, 14, y_line), ENVELOPE)


def mean_profile():
    px = dots(blank(), wave(4) + wave(10, 3), SERIES)
    return dots(px, span(1, 7, 14, 7), ENVELOPE)


p = read_buttons("src/res/toolbar375.bmp")
write("src/res/toolbar418.bmp",
      [p[0], p[1], p[2], p[3], series_colour(), envelope_colour(), p[5], p[7], p[8], p[12], arrow(False), cinema(),
       arrow(True), current_profile(), all_profiles(), envelope(11), mean_profile(), envelope(3)])
