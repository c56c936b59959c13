#!/usr/bin/env python3
"""Draws the text toolbars' bitmaps: src/res/toolbar386.bmp holds background and text colours, font
and size, bold, italic, underline, three alignments and the parameter list, 16 x 15 each;
src/res/toolbar387.bmp, the text frame's, the same without the parameter list. Run from the
repository's root after changing a picture; the file is kept in the tree. Light grey is transparent.
"""
import struct

W, H = 16, 15
GREY = (192, 192, 192)
BLACK = (0, 0, 0)

# 5 x 7 letters, one string per row.
LETTERS = {
    "B": ["1111.", "1...1", "1...1", "1111.", "1...1", "1...1", "1111."],
    "I": ["..111", "...1.", "...1.", "..1..", "..1..", ".1...", "111.."],
    "U": ["1...1", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
    "F": ["11111", "1....", "1....", "1111.", "1....", "1....", "1...."],
    "A": [".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
}


def letter(ch, bold=False, underline=False):
    rows = LETTERS[ch]

    def f(x, y):
        lx, ly = x - 5, y - 3
        if 0 <= ly < 7:
            for dx in ((0, 1) if bold else (0,)):
                if 0 <= lx - dx < 5 and rows[ly][lx - dx] == "1":
                    return BLACK
        if underline and y == 12 and 4 <= x <= 11:
            return BLACK
        return None
    return f


def swatch(colour):
    def f(x, y):
        if 2 <= x <= 13 and 2 <= y <= 12:
            return BLACK if x in (2, 13) or y in (2, 12) else colour
        return None
    return f


def lines(starts):
    def f(x, y):
        for row, (x0, x1) in zip((3, 6, 9, 12), starts):
            if y == row and x0 <= x <= x1:
                return BLACK
        return None
    return f


def size_glyph(x, y):
    small, big = letter("A")(x + 3, y - 3) if y >= 6 else None, letter("A")(x - 3, y)
    return small or big


def parameter_list(x, y):
    if 2 <= x <= 13 and 2 <= y <= 12 and (x in (2, 13) or y in (2, 12) or y in (5, 8)):
        return BLACK
    return None


SHAPES = [
    swatch((255, 255, 160)),  # background colour
    swatch((200, 0, 0)),  # text colour
    letter("F"),  # font
    size_glyph,  # font size
    letter("B", bold=True),
    letter("I"),
    letter("U", underline=True),
    lines([(2, 13), (2, 9), (2, 13), (2, 7)]),  # left
    lines([(2, 13), (4, 11), (2, 13), (5, 10)]),  # centre
    lines([(2, 13), (6, 13), (2, 13), (8, 13)]),  # right
    parameter_list,
]


def write_bmp(path, w, h, pixel):
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(w))
        rows.append(row + b"\0" * (stride - w * 3))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    write_bmp("src/res/toolbar386.bmp", W * len(SHAPES), H,
              lambda x, y: SHAPES[x // W](x % W, y) or GREY)
    write_bmp("src/res/toolbar387.bmp", W * (len(SHAPES) - 1), H,
              lambda x, y: SHAPES[x // W](x % W, y) or GREY)
