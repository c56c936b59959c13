#!/usr/bin/env python3
"""Draws the icons of the envelope and axes edition dialogs (src/res/): 422 a studiable's length (a
ruler under a profile), 910 an axis that will be modified (a pencil); the warning 781 is the resampling dialogs' (see
make_resampling_images.py). Run from the repository's root after changing a picture; the files are kept in the tree.
"""
import make_view_icons
from make_levelling_images import on_line

BLACK, BLUE, YELLOW, ORANGE, PINK = (0, 0, 0), (0, 90, 200), (250, 210, 0), (230, 130, 0), (240, 150, 150)


def length(x, y):
    """A profile over a ruler with its ticks."""
    profile = [(1, 8), (4, 4), (7, 7), (10, 3), (14, 6)]
    if any(on_line(x, y, *profile[i], *profile[i + 1]) for i in range(len(profile) - 1)):
        return BLUE
    if y == 12 and 1 <= x <= 14 or y in (10, 11) and x in (1, 5, 10, 14):
        return BLACK
    return None


def pencil(x, y):
    """A pencil drawn from the top right to its point at the bottom left."""
    if on_line(x, y, 3, 12, 12, 3, 1.6):
        return PINK if x + y <= 10 and x >= 11 else (ORANGE if x + y > 6 else BLACK)
    if on_line(x, y, 2, 13, 3, 12, 0.8):
        return BLACK
    return None


def warning(x, y):
    """A yellow triangle with a black border and an exclamation mark."""
    inside = y <= 14 and abs(x - 7.5) <= (y - 1) * 0.55
    edge = inside and (y == 14 or abs(x - 7.5) > (y - 1) * 0.55 - 1.2)
    if x in (7, 8) and (5 <= y <= 9 or y == 12):
        return BLACK
    if edge:
        return BLACK
    return YELLOW if inside else None


if __name__ == "__main__":
    make_view_icons.write_ico("src/res/studiable_length422.ico", length)
    make_view_icons.write_ico("src/res/axis_modified910.ico", pencil)
