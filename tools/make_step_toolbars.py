#!/usr/bin/env python3
"""Draws the step-height study toolbars (src/res/toolbar464.bmp and toolbar896.bmp): 16 x 15 buttons,
24-bit, light grey transparent. The colour, lines, scale and parameter-list buttons are taken from the
profile and text study toolbars so that the same command looks the same; the step-height commands are
drawn here. Run from the repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, blank, dots, read_buttons, span, write

CURVE, STEP, ZONE = (0, 0, 200), (200, 0, 0), (0, 150, 0)


def profile_with(step_up):
    """A plateau with a step (up for positive steps, a groove for negative ones)."""
    top, low = (4, 10) if step_up else (10, 4)
    px = dots(blank(), span(1, low, 5, low) + span(11, low, 14, low), CURVE)
    dots(px, span(5, 4, 5, 10) + span(11, 4, 11, 10), CURVE)
    return dots(px, span(6, top, 10, top), STEP)


def letter_button(strokes, c):
    px = dots(blank(), span(1, 13, 14, 13), DARK)
    for s in strokes:
        dots(px, span(*s), c)
    return px


def automatic():  # "A" over a profile
    return letter_button([(4, 3, 4, 11), (11, 3, 11, 11), (5, 2, 10, 2), (5, 7, 10, 7)], STEP)


def iso():  # "I" with its serifs
    return letter_button([(7, 2, 8, 11), (5, 2, 10, 2), (5, 11, 10, 11)], STEP)


def manual():  # two couples of bars
    px = blank()
    for x in (2, 5, 10, 13):
        dots(px, span(x, 1, x, 13), INK)
    return dots(px, span(3, 8, 4, 8) + span(11, 8, 12, 8), ZONE)


def cursor_sets():  # a step with its left and right zones
    px = profile_with(True)
    return dots(px, span(1, 12, 4, 12) + span(12, 12, 14, 12), ZONE)


def settings():  # a dialog with two fields
    px = dots(blank(), span(1, 2, 14, 2) + span(1, 2, 1, 12) + span(14, 2, 14, 12) + span(1, 12, 14, 12), INK)
    return dots(px, span(4, 5, 11, 5) + span(4, 9, 11, 9), DARK)


def margin_width():  # a zone with its cut margins
    px = dots(blank(), span(2, 1, 2, 13) + span(13, 1, 13, 13), INK)
    dots(px, span(3, 7, 5, 7) + span(10, 7, 12, 7), STEP)
    return dots(px, span(6, 7, 9, 7), ZONE)


def segments_colour():  # a segment between two bar feet, coloured
    px = dots(blank(), span(2, 2, 2, 12) + span(13, 2, 13, 12), DARK)
    return dots(px, span(3, 6, 12, 6) + span(3, 7, 12, 7), STEP)


def filter_button():  # a rough curve and its smooth mean line
    px = blank()
    dots(px, [(x, 6 + (x % 3) - 1) for x in range(1, 15)], CURVE)
    return dots(px, span(1, 10, 14, 10), STEP)


profile = read_buttons("src/res/toolbar375.bmp")
text = read_buttons("src/res/toolbar386.bmp")
background, graph_back, axes, curve, text_colour = profile[0], profile[1], profile[2], profile[3], profile[5]
lines, heights, depths, centred, fixed = profile[7], profile[9], profile[10], profile[11], profile[12]
parameters = text[10]
first = [background, graph_back, axes, curve, text_colour, segments_colour(), automatic(), iso(), manual()]
last = [profile_with(True), profile_with(False), lines, heights, depths, centred, fixed]
write("src/res/toolbar464.bmp", first + [settings()] + last + [parameters])
write("src/res/toolbar896.bmp", first + [cursor_sets(), margin_width()] + last + [filter_button(), parameters])
