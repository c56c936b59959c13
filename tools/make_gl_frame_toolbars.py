#!/usr/bin/env python3
"""Draws the study toolbars of the 3-D frames (src/res/toolbar655.bmp, 694, 695, 696, 907): 16 x 15
buttons, 24-bit, light grey transparent, one image per button in the order of the resource script.
Buttons the image study toolbar already shows are taken from it. Run from the repository's root."""
import math

from toolbar_bitmaps import DARK, INK, PAPER, blank, dots, read_buttons, span, write

SUN, BLUE, RED, GREEN, SKY = (230, 180, 0), (0, 0, 200), (200, 0, 0), (0, 150, 0), (120, 170, 230)


def circle(cx, cy, r, n=126):
    return [(round(cx + r * math.cos(a / 20.0)), round(cy + r * math.sin(a / 20.0))) for a in range(n)]


def line(x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return [(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)) for k in range(n + 1)]


def colour(x, y):  # a pseudo-colour ramp over the button
    return (min(255, 20 * x), 90, max(0, 255 - 18 * y))


def swatch(c):  # a bucket over a colour bar
    px = dots(blank(), line(4, 2, 9, 7) + line(9, 7, 5, 11) + line(4, 2, 1, 6) + line(1, 6, 5, 11), INK)
    return dots(px, span(1, 12, 14, 14), c)


def grid(ink=None, step=3, fill=False):  # a surface as lines or mesh in perspective
    px = blank()
    for y in range(3, 13):
        for x in range(1 + (12 - y) // 2, 15 - (12 - y) // 2):
            on_line = (y - 3) % step == 0 or (x % step == 0 and ink != "lines")
            if fill or on_line:
                c = colour(x, y) if ink is None or ink == "lines" else ink
                if fill and not on_line:
                    c = colour(x, y)
                elif fill:
                    c = INK
                px[y][x] = c
    return px


def surface(lit=False, photo=False):  # a continuous sheet
    px = blank()
    for y in range(3, 13):
        for x in range(1 + (12 - y) // 2, 15 - (12 - y) // 2):
            g = 80 + 12 * ((x + y) % 7)
            px[y][x] = (g, g, g) if photo else colour(x, y)
    if lit:
        dots(px, circle(12, 2, 1) + [(12, 2)], SUN)
    return px


def dotted():
    px = blank()
    for y in range(3, 13, 2):
        for x in range(1 + (12 - y) // 2, 15 - (12 - y) // 2, 2):
            px[y][x] = colour(x, y)
    return px


def angle(horizontal):
    px = dots(blank(), line(2, 12, 13, 12), INK)
    if horizontal:
        dots(px, line(2, 12, 11, 3), INK)
        return dots(px, [(round(2 + 7 * math.cos(a / 10.0)), round(12 - 7 * math.sin(a / 10.0))) for a in range(8)], RED)
    dots(px, line(2, 12, 12, 7), INK)
    return dots(px, [(round(2 + 8 * math.cos(a / 10.0)), round(12 - 8 * math.sin(a / 10.0))) for a in range(5)], RED)


def rotate():
    px = dots(blank(), circle(7, 7, 6)[:100], INK)
    dots(px, [(12, 2), (13, 3), (11, 3), (12, 4)], INK)
    return dots(px, circle(7, 7, 2) + circle(7, 7, 1) + [(7, 7)], SUN)


def zoom():  # a magnifying glass
    px = dots(blank(), circle(6, 6, 4), INK)
    return dots(px, line(9, 9, 13, 13) + line(10, 9, 14, 13), DARK)


def texture():  # a chequered picture draped on the sheet
    px = surface()
    for y in range(3, 13):
        for x in range(1 + (12 - y) // 2, 15 - (12 - y) // 2):
            if (x // 2 + y // 2) % 2:
                px[y][x] = SKY
    return px


def shader():  # a sheet under a brush
    px = surface()
    return dots(px, line(9, 1, 14, 6) + line(10, 1, 14, 5), INK)


def source():  # a folder
    px = dots(blank(), span(1, 5, 14, 5) + span(1, 12, 14, 12) + span(1, 5, 1, 12) + span(14, 5, 14, 12), INK)
    return dots(px, span(2, 3, 6, 3) + span(2, 4, 2, 4) + span(6, 4, 6, 4), INK)


def dot_size():
    px = blank()
    for k, r in enumerate((0, 1, 2)):
        cx = 2 + 5 * k
        dots(px, [(cx + dx, 7 + dy) for dx in range(-r, r + 1) for dy in range(-r, r + 1)], INK)
    return px


def amplification():  # a peak with an up arrow
    px = dots(blank(), line(1, 13, 6, 4) + line(6, 4, 9, 13), INK)
    return dots(px, span(12, 2, 12, 13) + [(11, 3), (13, 3), (10, 4), (14, 4)], RED)


def detail():  # a coarse and a fine grid
    px = blank()
    for x in range(1, 8, 3):
        dots(px, span(x, 2, x, 12), DARK)
    for y in range(2, 13, 3):
        dots(px, span(1, y, 7, y), DARK)
    for x in range(8, 15):
        dots(px, span(x, 2, x, 12) if x % 2 == 0 else [], INK)
    for y in range(2, 13, 2):
        dots(px, span(8, y, 14, y), INK)
    return px


def lighting():  # a bulb
    px = dots(blank(), circle(7, 6, 3), INK)
    dots(px, span(6, 10, 8, 12), DARK)
    return dots(px, [(7, 1), (2, 6), (12, 6), (3, 2), (11, 2)], SUN)


def bulk():  # a box under a sheet
    return dots(surface(), span(1, 13, 14, 14), DARK)


def font():  # a capital A
    return dots(blank(), line(3, 13, 7, 2) + line(7, 2, 11, 13) + span(5, 9, 9, 9), INK)


def flat_or_notch():  # a wafer with its notch
    px = dots(blank(), circle(7, 7, 6), INK)
    for x in range(2, 13):
        for y in range(2, 13):
            if (x - 7) ** 2 + (y - 7) ** 2 <= 25:
                px[y][x] = SKY
    return dots(px, [(7, 13), (7, 12), (6, 13), (8, 13), (7, 11)], GREY_BACK)


GREY_BACK = (192, 192, 192)
image = read_buttons("src/res/toolbar379.bmp")  # palette, slices, background, non-measured, graduations,
# colour scale, heights, depths, centred, fixed scale, normalise
palette, _, background, _, graduations, scale, heights, depths, centred, fixed, normalise = image[:11]
images = {
    41014: palette, 41001: background, 41002: swatch(BLUE), 41228: swatch(INK), 41229: swatch(DARK),
    41013: rotate(), 41007: angle(True), 41008: angle(False), 42339: zoom(), 42321: dotted(),
    41227: grid(INK, 3), 41226: grid(INK, 2), 41009: grid("lines"), 41010: grid(None), 42323: grid(None, 3, True),
    41156: surface(), 41157: surface(photo=True), 41160: surface(lit=True), 41263: texture(), 41259: shader(),
    41264: source(), 42320: dot_size(), 42337: amplification(), 42317: detail(), 42329: lighting(),
    42326: bulk(), 41058: graduations, 41258: font(), 41006: scale, 41042: heights, 41043: depths, 41044: centred,
    41045: fixed, 41077: normalise, 42406: flat_or_notch(),
}
BARS = {
    655: [41014, 41001, 41002, 41228, 41229, 41013, 41007, 41008, 42339, 42321, 41227, 41226, 41009, 41010, 42323,
          41156, 41157, 41160, 41263, 41259, 41264, 42320, 42337, 42317, 42329, 42326, 41058, 41258, 41006, 41042,
          41043, 41044, 41045, 41077],
    696: [41014, 41001, 41229, 41013, 41007, 41008, 42339, 41156, 41157, 41160, 41263, 41264, 42337, 42317, 42329,
          42326, 41058, 42406, 41258, 41006, 41042, 41043, 41044, 41045, 41077],
    907: [41014, 41001, 41002, 41228, 41229, 41013, 41007, 41008, 42339, 42321, 41227, 41226, 41009, 41010, 42323,
          42320, 42337, 42317, 42329, 42326, 41058, 42406, 41258, 41006, 41042, 41043, 41044, 41045, 41077],
}
BARS[694] = [b for b in BARS[696] if b != 42406]
BARS[695] = [b for b in BARS[907] if b != 42406]
for number, ids in BARS.items():
    write("src/res/toolbar%d.bmp" % number, [images[i] for i in ids])
