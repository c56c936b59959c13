#!/usr/bin/env python3
"""Draws the study toolbars of the bearing-ratio curve (src/res/toolbar369.bmp) and of the distance
measurement (src/res/toolbar376.bmp): 16 x 15 buttons, 24-bit, light grey transparent. Buttons of
commands that other study toolbars already show are taken from those; the rest are drawn here. Run
from the repository's root after changing one."""
import os

# The step toolbars' drawing helpers: that script writes its own toolbars when run, so only its
# body up to them is taken.
helpers = os.path.join(os.path.dirname(__file__), "make_step_toolbars.py")
source = open(helpers).read().split("\nprofile = read_buttons")[0]
steps = {}
exec(compile(source, helpers, "exec"), steps)
blank, dots, span, read_buttons, write = steps["blank"], steps["dots"], steps["span"], steps["read_buttons"], steps["write"]
INK, DARK = steps["INK"], steps["DARK"]
CURVE, RED, BAR = (200, 0, 0), (200, 0, 0), (120, 160, 230)


def bars(px, widths, colour=BAR):
    for k, w in enumerate(widths):
        y = 2 + 3 * k
        dots(px, span(1, y, w, y + 2), colour)
        dots(px, span(1, y, w, y) + span(1, y + 2, w, y + 2) + span(w, y, w, y + 2), INK)
    return dots(px, span(1, 1, 1, 14), INK)


def bearing_curve(px, colour=CURVE):
    # From 0 % at the top to 100 % at the bottom, steepest in the middle.
    xs = [1, 2, 3, 5, 6, 7, 7, 8, 8, 9, 10, 12, 14]
    for y, x in enumerate(xs, start=1):
        dots(px, [(x, y)], colour)
        if y > 1:
            dots(px, span(min(x, xs[y - 2]), y, max(x, xs[y - 2]), y), colour)
    return px


def histogram_colour():  # three bars over the colour line the colour buttons share
    px = bars(blank(), [5, 12, 8])
    return dots(px, span(1, 12, 14, 14), RED)


def curve_and_bars():
    return bearing_curve(bars(blank(), [5, 12, 8, 3]))


def bars_only():
    return bars(blank(), [5, 12, 8, 3])


def curve_only():
    return bearing_curve(dots(blank(), span(1, 1, 1, 14), INK))


def bars_settings():
    px = bars(blank(), [4, 9, 6], DARK)
    return dots(px, span(11, 9, 14, 9) + span(11, 12, 14, 12) + span(12, 8, 12, 10) + span(13, 11, 13, 13), INK)


def fill_colour(profile_fill):
    return profile_fill


def point():  # cross hairs on one point
    px = blank()
    dots(px, [(x, 7) for x in range(1, 15, 2)] + [(7, y) for y in range(1, 14, 2)], DARK)
    return dots(px, span(6, 6, 8, 8), RED)


def distance():  # a segment with its two numbered ends
    px = blank()
    dots(px, [(2 + k, 12 - k) for k in range(11)], INK)
    return dots(px, span(1, 11, 3, 13) + span(11, 1, 13, 3), RED)


def angle():  # two arms from a vertex
    px = blank()
    dots(px, [(2 + k, 8 - k * 6 // 11) for k in range(12)] + [(2 + k, 8 + k * 5 // 11) for k in range(12)], INK)
    return dots(px, span(1, 7, 3, 9), RED)


def extremums():  # the highest and lowest points marked
    px = blank()
    dots(px, [(x, 3) for x in range(1, 7)] + [(3, y) for y in range(1, 6)], RED)
    return dots(px, [(x, 11) for x in range(8, 15)] + [(11, y) for y in range(9, 14)], (0, 0, 200))


profile = read_buttons("src/res/toolbar375.bmp")
image = read_buttons("src/res/toolbar379.bmp")
text = read_buttons("src/res/toolbar386.bmp")
background, graph_back, axes, curve, fill, text_colour = profile[0], profile[1], profile[2], profile[3], profile[4], profile[5]
heights, depths, centred, fixed = profile[9], profile[10], profile[11], profile[12]
palette, nm_colour, colour_scale, normalize = image[0], image[3], image[5], image[10]
parameters = text[10]
write("src/res/toolbar369.bmp",
      [background, graph_back, axes, text_colour, histogram_colour(), curve, fill, bars_only(), curve_and_bars(),
       curve_only(), bars_settings(), heights, depths, fixed])
write("src/res/toolbar376.bmp",
      [palette, background, nm_colour, colour_scale, point(), distance(), angle(), extremums(), heights, depths,
       centred, fixed, normalize, parameters])
