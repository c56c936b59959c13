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


def bank_panel(shown):
    # A window with its side panel: filled when the bank is shown, an outline to show it.
    def f(x, y):
        if x in (1, 14) and 2 <= y <= 13 or y in (2, 13) and 1 <= x <= 14:
            return BLACK
        if 2 <= x <= 13 and 3 <= y <= 4:
            return BLUE
        if 9 <= x <= 13 and 5 <= y <= 12:
            if shown:
                return (255, 200, 60) if (y - 5) % 3 != 2 else GREY
            return GREY if x == 9 or y in (5, 12) else WHITE
        if 2 <= x <= 13 and 3 <= y <= 12:
            return WHITE
        return None
    return f


def rename(x, y):
    # A text line and a pencil across it.
    if 1 <= x <= 9 and 10 <= y <= 12:
        return BLACK if y in (10, 12) or x in (1, 9) else WHITE
    if abs((x + y) - 15) <= 1 and 5 <= x <= 13:
        return (230, 150, 0) if x < 12 else GREY
    return None


def delete(x, y):
    # A red cross.
    if 2 <= x <= 13 and 2 <= y <= 13 and (abs(x - y) <= 1 or abs(x + y - 15) <= 1):
        return (200, 0, 0)
    return None


def save(x, y):
    # A diskette: dark body, a white label below, a grey shutter above.
    if not (1 <= x <= 14 and 1 <= y <= 14) or (x == 14 and y == 1):
        return None
    if x in (1, 14) or y in (1, 14):
        return BLACK
    if 3 <= x <= 12 and 8 <= y <= 13:
        return BLACK if y == 8 or x in (3, 12) else WHITE
    if 4 <= x <= 10 and 2 <= y <= 5:
        return BLACK if x == 8 or x == 9 else (200, 200, 200)
    return BLUE


def document(x, y):
    # A page with a folded corner and lines of text.
    if not (3 <= x <= 12 and 1 <= y <= 14) or (x - 3) + (14 - y) < 0:
        return None
    if x >= 9 and y <= 4 and (x - 9) > y - 1:
        return None if (x - 9) > y else BLACK
    if x in (3, 12) or y in (1, 14):
        return BLACK
    return BLUE if y in (5, 7, 9, 11) and 5 <= x <= 10 else WHITE


ICONS = [
    ("kind_profile466.ico", framed(profile)),
    ("kind_binary837.ico", framed(binary)),
    ("kind_profile_series838.ico", framed(profile_series)),
    ("kind_surface_series870.ico", surface_series),
    ("kind_disc860.ico", disc),
    ("resample_profile862.ico", framed(resampled_profile)),
    ("resample_surface863.ico", framed(resampled_surface)),
    ("mini_macro903.ico", framed(mini_macro)),
    ("bank_shown877.ico", bank_panel(True)),
    ("bank_hidden878.ico", bank_panel(False)),
    ("rename919.ico", rename),
    ("delete920.ico", delete),
    ("save929.ico", save),
    ("document989.ico", document),
]

if __name__ == "__main__":
    for name, pixel in ICONS:
        write_ico("src/res/" + name, pixel)
