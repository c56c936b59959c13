#!/usr/bin/env python3
"""Draws the picture of the profile filtering dialog (src/res/): bitmap 715, the Gaussian weighting
function beside "Gaussian Filter", a bell over its axis. Drawn on light grey (192, 192, 192), its
transparent colour. Run from the repository's root after changing the picture; the file is kept in
the tree.
"""
import math

from make_bitmaps import GREY, write_bmp

W, H = 40, 18
BLUE, BLACK = (0, 90, 200), (0, 0, 0)


def bell(x):
    """The curve's row at column x: the weighting function exp(-pi (a t)^2) of the filter."""
    t = (x - (W - 1) / 2.0) / (W / 4.0)
    return (H - 3) - (H - 5) * math.exp(-math.pi * 0.4697 ** 2 * t * t * 4)


def gaussian(x, y):
    if y == H - 2 and 1 <= x <= W - 2:
        return BLACK
    if x == W // 2 and 2 <= y <= H - 2:
        return BLACK if y % 2 == 0 else GREY
    prev, here = bell(x - 0.5), bell(x + 0.5)
    lo, hi = min(prev, here) - 0.6, max(prev, here) + 0.6
    if lo <= y <= hi:
        return BLUE
    return GREY


if __name__ == "__main__":
    write_bmp("src/res/gaussian_filter715.bmp", W, H, gaussian)
