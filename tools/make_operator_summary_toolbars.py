#!/usr/bin/env python3
"""Draws the six toolbars of the summary of the last operator (src/res/toolbar465.bmp, 509 to 512 and
889), one per kind of the operator's input: 16 x 15 buttons, 24-bit, light grey transparent. Buttons of
commands other study toolbars already show are taken from those; the mask colour and the three show
modes are drawn here. Run from the repository's root after changing one."""
from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

MASK, IMAGE = (255, 0, 255), (0, 128, 192)


def box(px, x0, y0, x1, y1, c):
    return dots(px, span(x0, y0, x1, y0) + span(x0, y1, x1, y1) + span(x0, y0, x0, y1) + span(x1, y0, x1, y1), c)


def picture(px, y0, y1):  # a framed image with a sky band
    box(px, 2, y0, 13, y1, INK)
    dots(px, [(x, y) for x in range(3, 13) for y in range(y0 + 1, y1)], IMAGE)
    return dots(px, [(x, y1 - 1 - abs(x - 8) // 2) for x in range(3, 13)], PAPER)


def lines(px, y0, n):  # lines of text
    for k in range(n):
        dots(px, span(3, y0 + 2 * k, 12 - 3 * (k % 2), y0 + 2 * k), INK)
    return px


def mask_colour():  # a profile under a hatched zone, over a swatch
    px = blank()
    dots(px, [(x, 2 + y) for x in range(4, 12) for y in range(0, 7) if (x + y) % 2 == 0], MASK)
    dots(px, [(x, 6 + [0, -1, -1, 0, 1, 1][x % 6]) for x in range(1, 15)], INK)
    return dots(px, [(x, y) for x in range(2, 14) for y in range(11, 14)], MASK)


def image_and_text():
    return lines(picture(blank(), 1, 8), 10, 3)


def image_only():
    return picture(blank(), 2, 12)


def text_only():
    return lines(blank(), 3, 5)


profile = read_buttons("src/res/toolbar375.bmp")
image = read_buttons("src/res/toolbar379.bmp")
text = read_buttons("src/res/toolbar386.bmp")
grains = read_buttons("src/res/toolbar413.bmp")
level = read_buttons("src/res/toolbar366.bmp")
series = read_buttons("src/res/toolbar418.bmp")
recall = read_buttons("src/res/toolbar684.bmp")[0]

background, graph_back, curve, text_colour = profile[0], profile[1], profile[3], profile[5]
palette, non_measured, normalize = image[0], image[3], image[10]
style = text[2:10]  # font, size, bold, italic, underline, left, centre, right
shows = [image_and_text(), image_only(), text_only()]
film = [series[10], series[11], series[12]]  # previous, cinema, next

write("src/res/toolbar465.bmp", [background, text_colour] + style + [recall])
write("src/res/toolbar509.bmp", [background, graph_back, mask_colour(), curve, text_colour] + style + shows + [recall])
write("src/res/toolbar510.bmp", [background, grains[2], level[2], text_colour] + style + shows + [recall])
write("src/res/toolbar511.bmp", [background, graph_back, mask_colour(), curve, series[4], text_colour] + style + shows +
      film + [recall])
write("src/res/toolbar512.bmp", [palette, background, non_measured, text_colour] + style + shows + [normalize, recall])
write("src/res/toolbar889.bmp", [palette, background, non_measured, text_colour] + style + shows + film +
      [normalize, recall])
