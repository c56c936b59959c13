#!/usr/bin/env python3
"""Draws the pictures of the retouch and fill-in dialogs (src/res/): icon 765, a gap in a profile
bridged by a straight line. Run from the repository's root after changing a picture; the files are
kept in the tree.
"""
import make_view_icons
from make_levelling_images import BLUE, RED, on_line


def straight_line(x, y):
    """A profile (blue) with a gap bridged by a red straight segment."""
    heights = {1: 10, 2: 9, 3: 11, 4: 9, 5: 10, 10: 6, 11: 7, 12: 5, 13: 6, 14: 5}
    if 5 <= x <= 10 and on_line(x, y, 5, 10, 10, 6, 0.6):
        return RED
    if x in heights and y == heights[x]:
        return BLUE
    return None


if __name__ == "__main__":
    make_view_icons.write_ico("src/res/straight_line765.ico", straight_line)
