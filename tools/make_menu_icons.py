#!/usr/bin/env python3
"""Draws the icons of the main menu's run-time items: the studiable kinds of the bank entries, the
resampling operator by kind and the mini-macros (src/res/). Run from the repository's root
(python3 tools/make_menu_icons.py) after changing a picture; the files are kept in the tree.
"""
import math
import sys

sys.path.insert(0, "tools")
from make_view_icons import BLACK, framed, rainbow, write_ico  # noqa: E402

WHITE = (255, 255, 255)
BLUE = (0, 70, 200)
GREY = (120, 120, 120)


def wave(y0, amp, x):
    return y0 - amp * math.sin((x - 2) * math.pi / 5.5)


def profile(x, y):
    return BLUE if abs(y - wave(7.5, 3.0, x)) < 0.8 else WHITE


def binary(x, y):
    inside = (x - 5) ** 2 + (y - 5) ** 2 < 8 or (x - 10) ** 2 + (y - 10) ** 2 < 7 or (x - 10) ** 2 + (y - 4) ** 2 < 3
    return BLACK if inside else WHITE


def profile_series(x, y):
    for y0 in (4.5, 8, 11.5):
        if abs(y - wave(y0, 1.2, x)) < 0.7:
            return BLUE
    return WHITE


def surface_series(x, y):
    # Two surfaces, the back one offset up and right.
    if 5 <= x <= 14 and 1 <= y <= 10 and not (1 <= x <= 10 and 5 <= y <= 14):
        return BLACK if x in (5, 14) or y in (1, 10) else rainbow((10 - y) / 9)
    if 1 <= x <= 10 and 5 <= y <= 14:
        return BLACK if x in (1, 10) or y in (5, 14) else rainbow((14 - y) / 9)
    return None


def disc(x, y):
    r = math.hypot(x - 7.5, y - 7.5)
    if r > 7.2:
        return None
    if r > 6.3:
        return BLACK
    return rainbow(r / 6.3)


def resampled_profile(x, y):
    if x % 3 == 2 and abs(y - wave(7.5, 3.0, x)) < 1.3:
        return (200, 0, 0)
    return GREY if abs(y - wave(7.5, 3.0, x)) < 0.6 else WHITE


def resampled_surface(x, y):
    if x % 3 == 0 and y % 3 == 0:
        return BLACK
    return rainbow((13 - y) / 11)


def mini_macro(x, y):
    # A play triangle.
    if 4 <= x <= 12 and abs(y - 7.5) <= (12 - x) * 0.6:
        return (0, 150, 60)
    return WHITE


ICONS = [
    ("kind_profile466.ico", framed(profile)),
    ("kind_binary837.ico", framed(binary)),
    ("kind_profile_series838.ico", framed(profile_series)),
    ("kind_surface_series870.ico", surface_series),
    ("kind_disc860.ico", disc),
    ("resample_profile862.ico", framed(resampled_profile)),
    ("resample_surface863.ico", framed(resampled_surface)),
    ("mini_macro903.ico", framed(mini_macro)),
]

if __name__ == "__main__":
    for name, pixel in ICONS:
        write_ico("src/res/" + name, pixel)
