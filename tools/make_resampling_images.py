#!/usr/bin/env python3
"""Draws the pictures of the resampling dialogs (src/res/): icon 781, the warning beside a result that
will be very small, very large or of low dynamic range, and bitmap 821, the chain shown between the
two size edits while the aspect ratio is kept (drawn on light grey, its transparent colour). Run from
the repository's root after changing a picture; the files are kept in the tree.
"""
from make_bitmaps import GREY, write_bmp, write_ico

BLACK, YELLOW, STEEL, DARK = (0, 0, 0), (255, 210, 0), (150, 160, 175), (70, 80, 95)


def warning(x, y):
    """A yellow triangle with a black border and an exclamation mark."""
    cx, top, bottom = 15.5, 3, 28
    half = (y - top) * 14.0 / (bottom - top)
    if y < top or y > bottom or abs(x - cx) > half + 0.5:
        return None
    if y >= bottom - 1 or abs(x - cx) > half - 1.5:
        return BLACK
    if 15 <= x <= 16 and (10 <= y <= 20 or 23 <= y <= 24):
        return BLACK
    return YELLOW


def ring(x, y, cy):
    """One upright link of the chain: an oval ring 8 wide and 11 high, its centre at (7.5, cy)."""
    dx, dy = (x - 7.5) / 4.0, (y - cy) / 5.5
    d = dx * dx + dy * dy
    if d <= 1.0 and d >= 0.36:
        return DARK if d >= 0.8 else STEEL
    return None


def chain(x, y):
    return ring(x, y, 6.5) or ring(x, y, 17.5) or GREY


if __name__ == "__main__":
    write_ico("src/res/warning781.ico", 32, warning)
    write_bmp("src/res/chain821.bmp", 16, 24, chain)
