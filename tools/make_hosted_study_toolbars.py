#!/usr/bin/env python3
"""Draws the toolbars of the micro-valley network study (src/res/toolbar416.bmp) and of the
interactive bearing curve (src/res/toolbar394.bmp): 16 x 15 buttons, 24-bit, light grey transparent.
Buttons of commands other study toolbars show are taken from those; the image background and the
furrow sorting buttons are drawn here. Run from the repository's root after changing one."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write  # noqa: E402

FILL = (250, 220, 120)
SHALLOW, DEEP = (60, 170, 230), (200, 40, 40)


def image_background():  # a framed picture whose background is filled, a furrow across it
    px = blank()
    dots(px, span(1, 2, 14, 12), FILL)
    dots(px, span(1, 2, 14, 2) + span(1, 12, 14, 12) + span(1, 2, 1, 12) + span(14, 2, 14, 12), INK)
    return dots(px, [(x, 10 - (x * 5) // 12) for x in range(3, 13)], DARK)


def sort_furrows():  # a thin and a thick furrow, an arrow between them
    px = blank()
    dots(px, [(x, 3 + (x % 4 == 0)) for x in range(1, 11)], SHALLOW)
    for y in (10, 11, 12):
        dots(px, [(x, y) for x in range(1, 11)], DEEP)
    dots(px, span(13, 2, 13, 10), INK)
    return dots(px, span(11, 8, 15, 8) + span(12, 9, 14, 9) + [(13, 11)] + span(11, 2, 11, 2) + [(15, 2)], INK)


image = read_buttons("src/res/toolbar379.bmp")
profile = read_buttons("src/res/toolbar375.bmp")
palette, nm_colour, normalize = image[0], image[3], image[10]
background = profile[0]
write("src/res/toolbar416.bmp", [palette, background, image_background(), nm_colour, normalize, sort_furrows()])

abbott = read_buttons("src/res/toolbar369.bmp")
write("src/res/toolbar394.bmp",
      [abbott[0], abbott[2], abbott[3], abbott[1], abbott[4], abbott[5], abbott[8], abbott[9], abbott[11], abbott[12]])
