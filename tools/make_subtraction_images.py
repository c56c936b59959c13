#!/usr/bin/env python3
"""Draws the arrows of the surface subtraction dialog (src/res/): 447 up and 446 down, the left and
right arrows 440 and 439 of the series views turned a quarter; 448 the centre (a black square) that
resets the displacement. Light grey is the transparent colour. Run from the repository's root after
changing a picture; the files are kept in the tree.
"""
import struct

from make_bitmaps import GREY, write_bmp


def read_bmp(path):
    """The pixels of a 24-bit bottom-up BMP as rows of (r, g, b), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    w, h = struct.unpack_from("<ii", data, 18)
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = data[offset + y * stride: offset + y * stride + w * 3]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(w)])
    return rows


def main():
    left = read_bmp("src/res/previous_surface440.bmp")
    n = len(left)
    # The left arrow with x and y swapped points up; mirrored vertically it points down.
    write_bmp("src/res/move_up447.bmp", n, n, lambda x, y: left[x][y])
    write_bmp("src/res/move_down446.bmp", n, n, lambda x, y: left[x][n - 1 - y])
    write_bmp("src/res/move_centre448.bmp", n, n, lambda x, y: (0, 0, 0) if 5 <= x <= 10 and 5 <= y <= 10 else GREY)


if __name__ == "__main__":
    main()
