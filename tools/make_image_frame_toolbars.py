#!/usr/bin/env python3
"""Draws the study toolbars of the photo simulation (src/res/toolbar384.bmp), contour diagram (366),
series of images (656), disc image (606) and binary image (412) frames: 16 x 15 buttons, 24-bit, light
grey transparent. Buttons the image, grain and series toolbars already show are taken from those; the
rest are drawn here. Run from the repository's root after changing one."""
import math

from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

SUN, BLUE, RED, GREEN = (230, 180, 0), (0, 0, 200), (200, 0, 0), (0, 150, 0)


def circle(cx, cy, r):
    return [(round(cx + r * math.cos(a / 20.0)), round(cy + r * math.sin(a / 20.0))) for a in range(126)]


def line(x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return [(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)) for k in range(n + 1)]


def angle(horizontal):  # two rays and the arc between them
    px = dots(blank(), line(2, 12, 13, 12), INK)
    if horizontal:
        dots(px, line(2, 12, 11, 3), INK)
        return dots(px, [(round(2 + 7 * math.cos(a / 10.0)), round(12 - 7 * math.sin(a / 10.0))) for a in range(8)], RED)
    dots(px, line(2, 12, 12, 7), INK)
    return dots(px, [(round(2 + 8 * math.cos(a / 10.0)), round(12 - 8 * math.sin(a / 10.0))) for a in range(5)], RED)


def rotate():  # a sun on a circular arrow
    px = dots(blank(), circle(7, 7, 6)[:100], INK)
    dots(px, [(12, 2), (13, 3), (11, 3), (12, 4)], INK)
    return dots(px, circle(7, 7, 2) + circle(7, 7, 1) + [(7, 7)], SUN)


def photograph(lit):  # a framed grey landscape, with a sun when lit
    px = dots(blank(), span(1, 3, 14, 3) + span(1, 12, 14, 12) + span(1, 3, 1, 12) + span(14, 3, 14, 12), INK)
    for x in range(2, 14):
        dots(px, span(x, 12 - 2 - (x * 3) % 5, x, 11), DARK)
    if lit:
        dots(px, circle(11, 6, 1) + [(11, 6)], SUN)
    return px


def contrast():  # half black, half white disc
    px = blank()
    for x, y in [(x, y) for x in range(2, 14) for y in range(1, 14)]:
        if (x - 7.5) ** 2 + (y - 7) ** 2 <= 30:
            px[y][x] = INK if x < 8 else PAPER
    return dots(px, circle(7.5, 7, 5.5), INK)


def intensity():  # a bulb with rays
    px = dots(blank(), circle(7, 6, 3), INK)
    dots(px, span(6, 10, 8, 12), DARK)
    return dots(px, [(7, 1), (2, 6), (12, 6), (3, 2), (11, 2)], SUN)


def colour_curves():  # coloured rings on white
    px = blank()
    for c, r in ((RED, 6), (GREEN, 4), (BLUE, 2)):
        dots(px, circle(7, 7, r), c)
    return px


def colour_background():  # coloured bands with black lines
    px = blank()
    for y in range(1, 14):
        dots(px, span(1, y, 14, y), (RED, GREEN, BLUE)[min(2, (y - 1) // 4)])
    return dots(px, span(1, 5, 14, 5) + span(1, 9, 14, 9), INK)


def colour_scale_image():  # a pseudo-colour square
    px = blank()
    for x in range(2, 14):
        c = (min(255, 40 * (x - 2)), 60, max(0, 255 - 25 * (x - 2)))
        dots(px, span(x, 2, x, 12), c)
    return px


def mean_image():  # three stacked frames, the front one with a bar
    px = blank()
    for k in (0, 2, 4):
        dots(px, span(1 + k, 1 + k, 10 + k, 1 + k) + span(10 + k, 1 + k, 10 + k, 9 + k), DARK)
    dots(px, span(5, 5, 14, 5) + span(5, 13, 14, 13) + span(5, 5, 5, 13) + span(14, 5, 14, 13), INK)
    return dots(px, span(7, 9, 12, 9), RED)


def disc_colour():  # a disc over a swatch
    px = dots(blank(), circle(7, 6, 4), INK)
    return dots(px, [(x, y) for x in range(2, 14) for y in range(11, 14)], BLUE)


def disc(filled):  # a filled disc, or its measured points only
    px = dots(blank(), circle(7, 7, 6), INK)
    for x in range(2, 13):
        for y in range(2, 13):
            if (x - 7) ** 2 + (y - 7) ** 2 <= 25 and (filled or (x + y) % 3 == 0):
                px[y][x] = (min(255, 30 * x), 80, max(0, 255 - 20 * y))
    return px


image = read_buttons("src/res/toolbar379.bmp")  # palette, slices, background, non-measured, graduations,
# colour scale, heights, depths, centred, fixed scale, normalise
grains = read_buttons("src/res/toolbar413.bmp")  # background, grain background, grain colour, ...
valleys = read_buttons("src/res/toolbar416.bmp")  # palette, background, image background, ...
series = read_buttons("src/res/toolbar418.bmp")  # ..., previous (10), cinema (11), next (12)
palette, slices, background, nm, graduations, scale, heights, depths, centred, fixed, normalise = image[:11]
alpha, beta = angle(True), angle(False)
write("src/res/toolbar384.bmp", [palette, background, nm, graduations, alpha, beta, rotate(), photograph(False),
                                 photograph(True), contrast(), intensity(), normalise])
write("src/res/toolbar366.bmp", [palette, background, valleys[2], nm, slices, colour_curves(), colour_background(),
                                 graduations, scale, heights, depths, fixed, normalise])
write("src/res/toolbar656.bmp", [palette, background, nm, graduations, scale, slices, colour_scale_image(),
                                 colour_background(), colour_curves(), photograph(False), photograph(True), alpha,
                                 beta, contrast(), intensity(), series[10], series[11], series[12], mean_image(),
                                 heights, depths, centred, fixed, normalise])
write("src/res/toolbar606.bmp", [palette, background, disc_colour(), disc(True), disc(False), graduations, scale,
                                 heights, depths, centred, fixed])
write("src/res/toolbar412.bmp", [grains[0], grains[1], grains[2], graduations, normalise])
