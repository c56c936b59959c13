#!/usr/bin/env python3
"""Draws the wafer stress toolbars: src/res/toolbar902.bmp (the stress study on a disc) and
src/res/toolbar639.bmp (the stress text of two profiles), 16 x 15 buttons, 24-bit, light grey
transparent. Buttons the disc image and text toolbars already show are taken from those. Run from the
repository's root after changing one."""
import math

from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

RED, BLUE, GREEN = (200, 0, 0), (0, 0, 200), (0, 150, 0)


def circle(cx, cy, r, n=126):
    return [(round(cx + r * math.cos(a * 2 * math.pi / n)), round(cy + r * math.sin(a * 2 * math.pi / n)))
            for a in range(n)]


def line(x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return [(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)) for k in range(n + 1)]


def disc_map(c):  # a disc filled in one colour with a darker rim
    px = blank()
    for x in range(16):
        for y in range(15):
            if (x - 7.5) ** 2 + (y - 7) ** 2 <= 36:
                px[y][x] = c
    return dots(px, circle(7.5, 7, 6.5), INK)


def notch():  # a disc outline with a triangle at its bottom
    px = dots(blank(), circle(7.5, 6.5, 6), INK)
    return dots(px, line(5, 14, 10, 14) + line(5, 14, 7, 11) + line(10, 14, 8, 11), RED)


def rectangle(x0, y0, x1, y1, px=None, c=BLUE):
    px = px or blank()
    return dots(px, span(x0, y0, x1, y0) + span(x0, y1, x1, y1) + span(x0, y0, x0, y1) + span(x1, y0, x1, y1), c)


def ring():
    return dots(blank(), circle(7.5, 7, 5.5), BLUE)


def portion(px=None, turn=0.0):
    px = px or blank()
    a0, a1 = turn + math.radians(-60), turn + math.radians(-120)
    pts = []
    for r in (3, 6):
        pts += [(round(7.5 + r * math.cos(a0 + (a1 - a0) * k / 12)), round(7 + r * math.sin(a0 + (a1 - a0) * k / 12)))
                for k in range(13)]
    for a in (a0, a1):
        pts += line(round(7.5 + 3 * math.cos(a)), round(7 + 3 * math.sin(a)), round(7.5 + 6 * math.cos(a)),
                    round(7 + 6 * math.sin(a)))
    return dots(px, pts, BLUE)


def free():
    return dots(blank(), line(2, 12, 4, 3) + line(4, 3, 11, 5) + line(11, 5, 13, 12) + line(13, 12, 2, 12), BLUE)


def thicknesses():  # a thick substrate under a thin film
    px = blank()
    dots(px, span(1, 8, 14, 12), DARK)
    dots(px, span(1, 6, 14, 6), RED)
    return dots(px, span(1, 8, 14, 8) + span(1, 12, 14, 12), INK)


def substrate():  # a wafer seen edge on with a list beside it
    px = blank()
    dots(px, span(1, 10, 14, 12), DARK)
    dots(px, span(1, 9, 14, 9), RED)
    return dots(px, span(3, 2, 12, 2) + span(3, 4, 12, 4) + span(3, 6, 9, 6), INK)


disc = read_buttons("src/res/toolbar606.bmp")  # palette, background, disc colour, filled, points, graduations,
#                                                colour scale, heights, depths, centred, fixed scale
text = read_buttons("src/res/toolbar535.bmp")  # background, parameter list
palette, background, disc_colour, filled, points = disc[0:5]
colour_scale, heights, depths, centred, fixed = disc[6:11]
write("src/res/toolbar902.bmp",
      [palette, background, disc_colour, filled, points, disc_map((120, 120, 230)), disc_map((230, 160, 60)),
       disc_map((220, 60, 60)), notch(), colour_scale, heights, depths, centred, fixed,
       rectangle(3, 4, 12, 10), ring(), portion(), free(), rectangle(7, 8, 13, 12, rectangle(2, 2, 8, 6)),
       portion(portion(), math.pi), thicknesses(), text[1]])
write("src/res/toolbar639.bmp", [text[0], substrate(), text[1]])
