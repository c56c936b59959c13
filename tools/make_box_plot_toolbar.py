#!/usr/bin/env python3
"""Draws the statistics box plot's toolbar (src/res/toolbar801.bmp): 16 x 15 buttons, 24-bit, light grey
transparent. The colour, lines and parameter-list buttons are the step-height cursor-set toolbar's for
the same commands; the box colour button is drawn here: a box with its median and whiskers over a colour
strip. Run from the repository's root after changing one."""
from toolbar_bitmaps import INK, PAPER, blank, dots, read_buttons, span, write

step = read_buttons("src/res/toolbar896.bmp")


def box_colour():
    px = blank()
    dots(px, span(7, 0, 7, 2) + span(7, 9, 7, 11) + span(5, 0, 9, 0) + span(5, 11, 9, 11), INK)
    for y in range(3, 9):
        dots(px, span(4, y, 10, y), PAPER)
    dots(px, span(3, 3, 11, 3) + span(3, 8, 11, 8) + span(3, 3, 3, 8) + span(11, 3, 11, 8) + span(3, 6, 11, 6), INK)
    for y in (12, 13, 14):
        dots(px, span(1, y, 14, y), (0, 0, 255))
    return px


# background, axes, box, text colour; lines; parameter list
write("src/res/toolbar801.bmp", [step[0], step[2], box_colour(), step[4], step[13], step[19]])
