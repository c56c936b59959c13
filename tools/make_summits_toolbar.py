#!/usr/bin/env python3
"""Draws the summits height study toolbar (src/res/toolbar643.bmp): 16 x 15 buttons, 24-bit, light grey
transparent. Every button is the one the step-height cursor-set toolbar shows for the same command,
so that a command looks the same in both studies. Run from the repository's root after changing one."""
from toolbar_bitmaps import read_buttons, write

step = read_buttons("src/res/toolbar896.bmp")
# background, graph background, axes, curve, text, segments colour; margin width; lines, the three
# scales, fixed scale; parameter list
write("src/res/toolbar643.bmp", [step[i] for i in (0, 1, 2, 3, 4, 5, 10, 13, 14, 15, 16, 17, 19)])
