#!/usr/bin/env python3
"""Draws the study toolbars of the motifs study (src/res/toolbar395.bmp) and of the morphological
envelope study (src/res/toolbar627.bmp): 16 x 15 buttons, 24-bit, light grey transparent. The colour,
lines, dimensions, scale and raw-profile buttons are taken from the profile and filtered profile
toolbars; the others are drawn here. Run from the repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write

MOTIF, ENVELOPE, PROFILE = (200, 0, 0), (0, 130, 0), (0, 0, 200)
UPPER_AREA, LOWER_AREA = (255, 200, 120), (150, 200, 255)


def swatch(px, c):
    return dots(px, [(x, y) for x in range(2, 14) for y in range(12, 15)], c)


def motifs(y0, c, wide=False):
    """Peak, valley, peak outlines side by side."""
    step = 7 if wide else 4
    pts = []
    for x0 in range(1, 14, step):
        x1 = min(x0 + step, 14)
        pts += span(x0, y0, x0, y0 + 5) + span(x0, y0 + 5, x1, y0 + 5) + span(x1, y0 + 1, x1, y0 + 5)
    return dots(blank(), pts, c)


def profile_points(y0):
    return [(x, y0 + (0, 2, 4, 1, 3, 5, 2, 0, 3, 4, 1, 2, 4, 1)[x - 1]) for x in range(1, 15)]


def envelope_points(y0):
    return [(x, y0 + (x - 7) * (x - 7) // 16) for x in range(1, 15)]


def motif_colour():
    return swatch(motifs(2, INK), MOTIF)


def upper_envelope_colour():
    return swatch(dots(blank(), envelope_points(3), INK), ENVELOPE)


def r_motifs():
    return motifs(3, MOTIF)


def w_motifs():
    return motifs(3, ENVELOPE, wide=True)


def upper_envelope():
    px = dots(blank(), profile_points(6), PROFILE)
    return dots(px, envelope_points(2), ENVELOPE)


def limits():
    """A and B as two spans under a profile."""
    px = dots(blank(), profile_points(1), DARK)
    px = dots(px, span(1, 9, 6, 9) + span(1, 8, 1, 10) + span(6, 8, 6, 10), INK)
    return dots(px, span(1, 13, 14, 13) + span(1, 12, 1, 14) + span(14, 12, 14, 14), MOTIF)


def area_colour(points_top, points_bottom, c):
    px = blank()
    for (x, top), (_, bottom) in zip(points_top, points_bottom):
        px = dots(px, span(x, min(top, bottom), x, max(top, bottom)), c)
    return dots(px, points_top + points_bottom, INK)


def upper_line(y0):
    return [(x, y0) for x in range(1, 15)]


def envelope_colour(y0, c):
    px = dots(blank(), profile_points(4), DARK)
    return swatch(dots(px, upper_line(y0), INK), c)


def element():
    """A disk rolling on a profile."""
    px = dots(blank(), profile_points(8), PROFILE)
    circle = [(6, 2), (7, 2), (8, 2), (5, 3), (9, 3), (4, 4), (10, 4), (4, 5), (10, 5), (4, 6), (10, 6),
              (5, 7), (9, 7), (6, 8), (7, 8), (8, 8)]
    return dots(px, circle, INK)


p = read_buttons("src/res/toolbar375.bmp")
q = read_buttons("src/res/toolbar392.bmp")
write("src/res/toolbar395.bmp",
      [p[0], p[1], p[2], p[3], p[5], motif_colour(), upper_envelope_colour(), r_motifs(), w_motifs(), q[9],
       upper_envelope(), p[7], p[8], p[9], p[10], p[11], p[12], limits()])
top = upper_line(2)
bottom = upper_line(12)
write("src/res/toolbar627.bmp",
      [p[0], p[1], p[2], p[5], p[3], envelope_colour(1, ENVELOPE), area_colour(top, profile_points(4), UPPER_AREA),
       envelope_colour(13, (130, 0, 130)), area_colour(profile_points(4), bottom, LOWER_AREA), p[7], p[12], element()])
