#!/usr/bin/env python3
"""Draws the pictures of the symmetry dialogs (src/res/): bitmaps 725 mirror in Y (top-bottom), 726 mirror
in X (left-right) and 727 mirror in Z (heights inverted), beside the surface dialog's check boxes, on
light grey (192, 192, 192), their transparent colour; icons 495 (the profile's direction inverted) and
489 (its altitudes inverted) beside the profile dialog's. Run from the repository's root after
changing a picture; the files are kept in the tree.
"""
from make_bitmaps import GREY, write_bmp
import make_view_icons

BLACK, BLUE, RED, PALE = (0, 0, 0), (0, 90, 200), (200, 0, 0), (160, 190, 230)
W = H = 24


def flag(x, y):
    """An L-shaped mark in the upper left quarter: its mirror shows which way it turned."""
    return (4 <= x <= 5 and 3 <= y <= 9) or (4 <= x <= 9 and 3 <= y <= 4)


def mirror(axis):
    """The mark (blue), the mirror line (red) and the mark's reflection (pale)."""
    def f(x, y):
        if axis == "y" and y in (11, 12) or axis == "x" and x in (11, 12):
            return RED
        if flag(x, y):
            return BLUE
        mx, my = (x, 23 - y) if axis == "y" else (23 - x, y)
        if flag(mx, my):
            return PALE
        return GREY
    return f


def height(x):
    return 8 - (x % 7 if x % 14 < 7 else 7 - x % 7) // 2


def mirror_z(x, y):
    """A profile above the mid line and its inverted copy below."""
    if y in (11, 12) and 1 <= x <= 22:
        return RED
    if 1 <= x <= 22 and y == height(x):
        return BLUE
    if 1 <= x <= 22 and y == 23 - height(x):
        return PALE
    return GREY


def profile_y(x):
    return 10 - (x * 3) // 8 + (1 if x % 4 == 0 else 0)


def direction(x, y):
    """A rising profile and a double arrow along it."""
    if 1 <= x <= 14 and y == profile_y(x):
        return BLUE
    if y == 13 and 2 <= x <= 13 or abs(y - 13) == 1 and x in (3, 12) or abs(y - 13) == 2 and x in (4, 11):
        return RED
    return None


def altitudes(x, y):
    """A profile and a double arrow across it."""
    if 1 <= x <= 10 and y == 8 + (2 if x % 4 < 2 else -1):
        return BLUE
    if x == 13 and 2 <= y <= 13 or abs(x - 13) == 1 and y in (3, 12) or abs(x - 13) == 2 and y in (4, 11):
        return RED
    return None


if __name__ == "__main__":
    write_bmp("src/res/mirror_y725.bmp", W, H, mirror("y"))
    write_bmp("src/res/mirror_x726.bmp", W, H, mirror("x"))
    write_bmp("src/res/mirror_z727.bmp", W, H, mirror_z)
    make_view_icons.write_ico("src/res/invert_direction495.ico", direction)
    make_view_icons.write_ico("src/res/invert_altitudes489.ico", altitudes)
