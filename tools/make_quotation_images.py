#!/usr/bin/env python3
"""Draws the pictures of the dimension style dialog (src/res/): bitmaps 519, 521 and 520 show the label
above, on and below a dimension line; 522, 523 and 524 an opened, a closed and a filled arrowhead. On
light grey (192, 192, 192), their transparent colour. Run from the repository's root after changing a
picture; the files are kept in the tree.
"""
from make_bitmaps import GREY, write_bmp

BLACK, BLUE = (0, 0, 0), (0, 70, 170)
W, H = 32, 16


def head(x, y, filled, closed):
    """An arrowhead pointing left, its tip at (3, 8), 10 pixels long and 4 either side at its back."""
    if not 3 <= x <= 13:
        return None
    half = (x - 3) * 0.4
    edge = abs(abs(y - 8) - half) < 0.7
    if edge:
        return BLACK
    if closed and x == 13 and abs(y - 8) <= half:
        return BLACK
    if filled and abs(y - 8) < half:
        return BLACK
    return None


def arrow(kind):
    def f(x, y):
        if y == 8 and 3 <= x <= 29:
            return BLACK
        c = head(x, y, kind == 2, kind >= 1)
        return c if c else GREY
    return f


def label(position):
    """A dimension line between two extension lines, and a label (a dark bar) placed on it."""
    line_y = {0: 11, 1: 8, 2: 4}[position]

    def f(x, y):
        if x in (2, 29) and 1 <= y <= 14:
            return BLACK
        bar = 11 <= x <= 20 and (line_y - 5 <= y <= line_y - 2 if position == 0 else
                                 line_y - 1 <= y <= line_y + 1 if position == 1 else
                                 line_y + 2 <= y <= line_y + 5)
        if bar:
            return BLUE
        if y == line_y and 2 <= x <= 29:
            return BLACK
        return GREY
    return f


if __name__ == "__main__":
    write_bmp("src/res/label_above519.bmp", W, H, label(0))
    write_bmp("src/res/label_middle521.bmp", W, H, label(1))
    write_bmp("src/res/label_below520.bmp", W, H, label(2))
    write_bmp("src/res/arrow_opened522.bmp", W, H, arrow(0))
    write_bmp("src/res/arrow_closed523.bmp", W, H, arrow(1))
    write_bmp("src/res/arrow_filled524.bmp", W, H, arrow(2))
