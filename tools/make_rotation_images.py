#!/usr/bin/env python3
"""Draws the pictures of the rotation dialog (src/res/): 585 the inner rectangle, 586 the outer
rectangle, 730 the half turn, 729 the quarter turn anticlockwise, 728 the quarter turn clockwise, 255
a free turn anticlockwise, 768 a free turn clockwise, 819 the texture aligned with X, 820 with Y.
A square whose top left corner is marked in red shows where that corner goes. Bitmaps are drawn on
light grey (192, 192, 192), their transparent colour. Run from the repository's root after changing
a picture; the files are kept in the tree.
"""
import math

from make_bitmaps import GREY, write_bmp

BLACK, BLUE, RED, DARK = (0, 0, 0), (0, 90, 200), (200, 0, 0), (110, 110, 110)
SURFACE = (120, 170, 230)
W, H = 24, 16


def turned_square(deg, half=5.5):
    """The corners of a square about the picture's centre turned anticlockwise by deg (y down)."""
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    cx, cy = (W - 1) / 2.0, (H - 1) / 2.0
    pts = [(-half, -half), (half, -half), (half, half), (-half, half)]
    return [(cx + x * c + y * s, cy - x * s + y * c) for x, y in pts]


def inside(x, y, poly):
    n, hit = len(poly), False
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def turn(deg):
    """A square turned by deg, its first (top left) corner marked."""
    poly = turned_square(deg)
    mark = poly[0]

    def f(x, y):
        if (x - mark[0]) ** 2 + (y - mark[1]) ** 2 <= 3.2:
            return RED
        return SURFACE if inside(x + 0.5, y + 0.5, poly) else GREY
    return f


def rectangle(outer):
    """A square turned by 30 degrees with the rectangle kept: inside it, or around it with the
    corners non-measured."""
    poly = turned_square(30, 6.5)
    xs, ys = [p[0] for p in poly], [p[1] for p in poly]
    box = (min(xs), min(ys), max(xs), max(ys)) if outer else (8.0, 3.5, 15.0, 11.5)

    def f(x, y):
        px, py = x + 0.5, y + 0.5
        on_box = box[0] <= px <= box[2] and box[1] <= py <= box[3]
        edge = on_box and (px - box[0] < 1 or box[2] - px < 1 or py - box[1] < 1 or box[3] - py < 1)
        if edge:
            return RED
        if inside(px, py, poly):
            return SURFACE
        return DARK if outer and on_box else GREY
    return f


def grooves(vertical):
    """Parallel grooves along one axis on a framed surface."""
    def f(x, y):
        if not (3 <= x <= 20 and 2 <= y <= 13):
            return GREY
        k = x if vertical else y
        return BLUE if k % 3 == 0 else SURFACE
    return f


if __name__ == "__main__":
    write_bmp("src/res/rotation_inner585.bmp", W, H, rectangle(False))
    write_bmp("src/res/rotation_outer586.bmp", W, H, rectangle(True))
    write_bmp("src/res/rotation_half730.bmp", W, H, turn(180))
    write_bmp("src/res/rotation_quarter_anticlockwise729.bmp", W, H, turn(90))
    write_bmp("src/res/rotation_quarter_clockwise728.bmp", W, H, turn(-90))
    write_bmp("src/res/rotation_free_anticlockwise255.bmp", W, H, turn(30))
    write_bmp("src/res/rotation_free_clockwise768.bmp", W, H, turn(-30))
    write_bmp("src/res/rotation_align_x819.bmp", W, H, grooves(False))
    write_bmp("src/res/rotation_align_y820.bmp", W, H, grooves(True))
