#!/usr/bin/env python3
"""Draws the arrow's and circle's toolbars and the arrow's head pictures: src/res/toolbar383.bmp
(colour, thickness, head, four directions, two heads, three curves), toolbar381.bmp (colour,
thickness, clean circle, hand-drawn circle), toolbar385.bmp (change, natural size, keep height,
keep width), 16 x 15 each on light grey; src/res/arrowhead267.bmp,
268 and 269 (open, filled, outlined head at the end of a line), 40 x 15 on white. Run from the
repository's root after changing a picture; the files are kept in the tree.
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("text_toolbar", os.path.join(HERE, "make_text_toolbar.py"))
tt = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tt)

BLACK, GREY, WHITE, RED = tt.BLACK, tt.GREY, (255, 255, 255), (200, 0, 0)


def near(x, y, pts, width=0.6):
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy or 1)))
        if math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width:
            return True
    return False


def segment(pts, colour=BLACK):
    return lambda x, y: colour if near(x, y, pts) else None


def thickness(x, y):
    for row, w in ((3, 1), (7, 2), (11, 3)):
        if 2 <= x <= 13 and row <= y < row + w:
            return BLACK
    return None


def head(x, y):
    return BLACK if near(x, y, [(2, 7), (13, 7)]) or near(x, y, [(8, 3), (13, 7), (8, 11)]) else None


def direction(a, b):
    def f(x, y):
        return RED if near(x, y, [a, b]) else None
    return f


def end_head(left):
    def f(x, y):
        if near(x, y, [(2, 7), (13, 7)]):
            return BLACK
        tip, back = ((2, 7), 6) if left else ((13, 7), 9)
        return RED if near(x, y, [(back, 3), tip, (back, 11)]) else None
    return f


def curve(bulge):
    def f(x, y):
        pts = [(2 + i, 7 - bulge * math.sin(math.pi * i / 11.0)) for i in range(12)]
        return RED if near(x, y, pts) else None
    return f


def ring(hand):
    def f(x, y):
        r = math.hypot((x - 7.5) / 6.0, (y - 7) / 5.5)
        if hand:
            r2 = math.hypot((x - 8.0) / 5.6, (y - 7.4) / 5.0)
            return RED if abs(r - 1) < 0.12 or (abs(r2 - 1) < 0.12 and x > 6) else None
        return RED if abs(r - 1) < 0.13 else None
    return f


ARROW = [tt.swatch(RED), thickness, head,
         direction((2, 7), (13, 7)), direction((7, 2), (7, 12)), direction((2, 12), (13, 2)),
         direction((2, 2), (13, 12)), end_head(True), end_head(False), curve(0), curve(4), curve(-4)]
CIRCLE = [tt.swatch(RED), thickness, ring(False), ring(True)]


def picture(x, y):
    if 1 <= x <= 14 and 2 <= y <= 12:
        if x in (1, 14) or y in (2, 12):
            return BLACK
        return (0, 120, 0) if y > 8 - (x % 5) else (120, 180, 255)
    return None


def frame_arrows(horizontal):
    def f(x, y):
        if horizontal and 4 <= y <= 10 and x in (2, 13):
            return BLACK
        if not horizontal and 2 <= x <= 13 and y in (2, 12):
            return BLACK
        return RED if (horizontal and y == 7 and 3 <= x <= 12) or (not horizontal and x == 7 and 3 <= y <= 11) else None
    return f


def natural(x, y):
    return BLACK if 3 <= x <= 12 and 3 <= y <= 11 and (x in (3, 12) or y in (3, 11)) else None


BITMAP = [picture, natural, frame_arrows(False), frame_arrows(True)]


def strip(path, shapes):
    tt.write_bmp(path, tt.W * len(shapes), tt.H, lambda x, y: shapes[x // tt.W](x % tt.W, y) or GREY)


def head_picture(path, shape):
    # A line ending in the head at the right: 0 open, 1 outlined, 2 filled.
    def pixel(x, y):
        if shape == 2 and 26 <= x <= 36 and abs(y - 7) <= (x - 26) * 5 / 10.0 and x <= 36:
            if abs(y - 7) <= (36 - x) * 0.6:
                return BLACK
        wings = [(27, 2), (37, 7), (27, 12)]
        if near(x, y, wings, 0.7):
            return BLACK
        if shape == 1 and near(x, y, [(27, 2), (27, 12)], 0.7):
            return BLACK
        if shape == 2 and 27 <= x <= 37 and abs(y - 7) <= (37 - x) / 2.0:
            return BLACK
        end = 37 if shape == 0 else 27
        if near(x, y, [(3, 7), (end, 7)], 0.7):
            return BLACK
        return WHITE
    tt.write_bmp(path, 40, 15, pixel)


if __name__ == "__main__":
    strip("src/res/toolbar383.bmp", ARROW)
    strip("src/res/toolbar381.bmp", CIRCLE)
    strip("src/res/toolbar385.bmp", BITMAP)
    head_picture("src/res/arrowhead267.bmp", 0)
    head_picture("src/res/arrowhead268.bmp", 2)
    head_picture("src/res/arrowhead269.bmp", 1)
