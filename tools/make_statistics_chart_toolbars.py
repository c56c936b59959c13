#!/usr/bin/env python3
"""Draws the toolbars of the statistics histogram (src/res/toolbar799.bmp), scatter plot
(src/res/toolbar798.bmp) and summary (src/res/toolbar513.bmp): 16 x 15 buttons, 24-bit, light grey
transparent. Every button is one of another toolbar for the same command: the colour, lines,
fixed-scale and parameter-list buttons the step-height cursor-set toolbar's, the histogram colour and
bars settings the bearing-ratio study's, the graph options the control chart's. Run from the
repository's root after changing one."""
from toolbar_bitmaps import read_buttons, write

step = read_buttons("src/res/toolbar896.bmp")
abbott = read_buttons("src/res/toolbar369.bmp")
trend = read_buttons("src/res/toolbar804.bmp")

# background; axes, text, histogram colour; bars settings; fixed scale; parameter list
write("src/res/toolbar799.bmp", [step[0], step[2], step[4], abbott[4], abbott[10], step[17], step[19]])
# background; axes, curve, text colour; lines; graph options; parameter list
write("src/res/toolbar798.bmp", [step[0], step[2], step[3], step[4], step[13], trend[5], step[19]])
# background; parameter list
write("src/res/toolbar513.bmp", [step[0], step[19]])
