#!/usr/bin/env python3
"""Draws the add-on study frame's toolbar: src/res/toolbar605.bmp, one button (call the external
application again: a program window with a turning arrow), 16 x 15, light grey transparent. Run from
the repository's root after changing the picture; the file is kept in the tree.
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("text_toolbar", os.path.join(HERE, "make_text_toolbar.py"))
tt = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tt)

BLUE = (0, 0, 160)
WHITE = (255, 255, 255)
GREEN = (0, 128, 0)


def recall(x, y):
    # The turning arrow: three quarters of a ring around (11, 10), its head at the top pointing left.
    dx, dy = x - 11, y - 10
    r = math.hypot(dx, dy)
    angle = math.degrees(math.atan2(dy, dx))
    if (x, y) in ((9, 6), (10, 5), (10, 6), (10, 7), (11, 4), (11, 8), (10, 8), (10, 4)):
        return GREEN
    if 2.9 <= r <= 4.4 and not (-180 <= angle <= -100):
        return GREEN
    # The program's window behind it.
    if 1 <= x <= 8 and 1 <= y <= 7:
        if y <= 2:
            return BLUE
        return tt.BLACK if x in (1, 8) or y == 7 else WHITE
    return None


tt.write_bmp("src/res/toolbar605.bmp", tt.W, tt.H, lambda x, y: recall(x, y) or tt.GREY)
