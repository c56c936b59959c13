#!/usr/bin/env python3
"""Draws the texture direction, texture isotropy and averaged spectral density toolbars
(src/res/toolbar467.bmp, toolbar415.bmp, toolbar403.bmp): 16 x 15 buttons, 24-bit, light grey
transparent. Colours, lines, normalisation, the window function, the zoom and the parameter list are
the buttons other study toolbars hold for the same commands; the graph colour, the two views,
smoothing, the band limits, the lobe colour and the loops are drawn here. Run from the repository's
root after changing one."""
from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

image = read_buttons("src/res/toolbar379.bmp")
step = read_buttons("src/res/toolbar896.bmp")
slices = read_buttons("src/res/toolbar378.bmp")
abbott = read_buttons("src/res/toolbar369.bmp")
spectrum = read_buttons("src/res/toolbar399.bmp")
BLUE, RED, GREEN = (0, 0, 160), (200, 0, 0), (0, 128, 0)


def colour_strip(px, c):
    for y in (12, 13, 14):
        dots(px, span(1, y, 14, y), c)
    return px


def graph_colour():
    px = blank()
    dots(px, [(2 + i, 9 - (i * (10 - i)) // 6) for i in range(11)], BLUE)
    return colour_strip(px, BLUE)


def polar_view():
    px = blank()
    arc = [(7 + round(6 * c), 11 - round(6 * s)) for c, s in
           [(1, 0), (0.97, 0.26), (0.87, 0.5), (0.71, 0.71), (0.5, 0.87), (0.26, 0.97), (0, 1),
            (-0.26, 0.97), (-0.5, 0.87), (-0.71, 0.71), (-0.87, 0.5), (-0.97, 0.26), (-1, 0)]]
    dots(px, arc + span(1, 11, 13, 11), INK)
    dots(px, [(7 + i, 11 - 2 * i) for i in range(3)] + [(7 - i, 11 - i) for i in range(4)], BLUE)
    return px


def cartesian_view():
    px = blank()
    dots(px, span(2, 1, 2, 13) + span(2, 13, 14, 13), INK)
    ys = [11, 8, 5, 4, 6, 9, 10, 7, 3, 5, 9]
    dots(px, [(3 + i, y) for i, y in enumerate(ys)], BLUE)
    return px


def smoothing():
    px = blank()
    dots(px, span(2, 1, 2, 13) + span(2, 13, 14, 13), INK)
    dots(px, [(3 + i, y) for i, y in enumerate([10, 6, 11, 5, 9, 4, 10, 6, 11, 5, 9])], DARK)
    dots(px, [(3 + i, y) for i, y in enumerate([9, 8, 8, 7, 7, 7, 7, 8, 8, 8, 8])], BLUE)
    return px


def percent(low):
    px = blank()
    dots(px, span(1, 10, 14, 10), INK)
    at = 4 if low else 11
    dots(px, span(at, 4, at, 13), RED)
    dots(px, [(at - 1, 5), (at + 1, 5), (at - 2, 6), (at + 2, 6)], RED)
    # the % sign
    dots(px, [(2, 1), (3, 1), (2, 2), (3, 2), (12, 6), (13, 6), (12, 7), (13, 7)] +
         [(11 - i, 2 + i // 1) for i in range(0, 5)], INK)
    return px


def lobe_colour():
    px = blank()
    for y in range(2, 11):
        for x in range(2, 14):
            if ((x - 7.5) / 5.5) ** 2 + ((y - 6) / 4) ** 2 <= 1:
                px[y][x] = PAPER
    dots(px, [(x, y) for x in range(1, 15) for y in range(1, 12)
              if 0.75 <= ((x - 7.5) / 5.5) ** 2 + ((y - 6) / 4) ** 2 <= 1.15], INK)
    return colour_strip(px, GREEN)


def loops():
    px = blank()
    ring = [(x, y) for x in range(1, 15) for y in range(1, 14) if 16 <= (x - 7.5) ** 2 + (y - 7) ** 2 <= 30]
    dots(px, ring, INK)
    dots(px, [(12, 2), (13, 2), (13, 3), (11, 2)], INK)
    dots(px, span(6, 7, 9, 7), BLUE)
    return px


# background, graph background; axes, graph, text colour; lines; polar, cartesian; smoothing;
# minimum, maximum threshold; parameter list
write("src/res/toolbar467.bmp", [step[0], step[1], step[2], graph_colour(), step[4], step[13], polar_view(),
                                 cartesian_view(), smoothing(), percent(True), percent(False), step[19]])
# background; axes, text, lobe, low slice, high slice colour; normalise; parameter list
write("src/res/toolbar415.bmp", [step[0], step[2], step[4], lobe_colour(), slices[3], slices[5], image[10],
                                 step[19]])
# background, graph background; axes, curve, filling, text colour; lines; window; zoom; loops,
# smoothing
write("src/res/toolbar403.bmp", [step[0], step[1], step[2], step[3], abbott[6], step[4], step[13], spectrum[8],
                                 spectrum[9], loops(), smoothing()])
