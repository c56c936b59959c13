#!/usr/bin/env python3
"""Draws the contour icons of the frequency edition dialog (src/res/): 722 an ellipse about the zero
frequency, 741 a free polygon, 868 a portion of a ring, each in red over a dark spectrum. Run from the
repository's root after changing a picture; the files are kept in the tree.
"""
import math

import make_view_icons

RED, SPECTRUM, BLACK = (220, 0, 0), (30, 30, 60), (0, 0, 0)


def on_spectrum(inner):
    def f(x, y):
        if inner(x, y):
            return RED
        if x in (0, 15) or y in (0, 15):
            return BLACK
        return SPECTRUM
    return f


def ellipse(x, y):
    d = ((x - 7.5) / 6.0) ** 2 + ((y - 7.5) / 4.0) ** 2
    return 0.75 <= d <= 1.3


def on_segment(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
    return (x0 + t * dx - x) ** 2 + (y0 + t * dy - y) ** 2 <= 0.36


def polygon(x, y):
    pts = [(3, 4), (9, 2), (12, 7), (8, 12), (4, 10), (3, 4)]
    return any(on_segment(x, y, *pts[i], *pts[i + 1]) for i in range(len(pts) - 1))


def portion(x, y):
    r = math.hypot(x - 7.5, y - 7.5)
    a = math.degrees(math.atan2(7.5 - y, x - 7.5))
    in_ring = 3.5 <= r <= 7.0 and 45 <= a <= 135
    edge = in_ring and (r < 4.5 or r > 6.0 or a < 55 or a > 125)
    return edge


if __name__ == "__main__":
    make_view_icons.write_ico("src/res/contour_ellipse722.ico", on_spectrum(ellipse))
    make_view_icons.write_ico("src/res/contour_zigzag741.ico", on_spectrum(polygon))
    make_view_icons.write_ico("src/res/contour_portion868.ico", on_spectrum(portion))
