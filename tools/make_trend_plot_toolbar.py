#!/usr/bin/env python3
"""Draws the statistics control chart's toolbar (src/res/toolbar804.bmp): 16 x 15 buttons, 24-bit, light
grey transparent. The colour, lines, fixed-scale and parameter-list buttons are the step-height
cursor-set toolbar's for the same commands; the graph-options button is drawn here: a small window with
two ticked lines. Run from the repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

step = read_buttons("src/res/toolbar896.bmp")


def graph_options():
    px = blank()
    for y in range(1, 14):
        dots(px, span(1, y, 14, y), PAPER)
    dots(px, span(1, 1, 14, 1) + span(1, 13, 14, 13) + span(1, 1, 1, 13) + span(14, 1, 14, 13), INK)
    dots(px, span(2, 2, 13, 3), (0, 0, 128))  # title band
    for y in (6, 10):
        dots(px, span(3, y - 1, 5, y - 1) + span(3, y + 1, 5, y + 1) + span(3, y - 1, 3, y + 1) + span(5, y - 1, 5, y + 1), DARK)
        dots(px, [(4, y)], INK)
        dots(px, span(7, y, 12, y), INK)
    return px


# background, axes, curve, text colour; lines, graph options; fixed scale; parameter list
write("src/res/toolbar804.bmp", [step[0], step[2], step[3], step[4], step[13], graph_options(), step[17], step[19]])
