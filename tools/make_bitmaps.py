#!/usr/bin/env python3
"""Draws the program's toolbar and splash bitmaps (24-bit BMP files in src/res/).

Run from the repository's root after changing a picture; the files are kept in the tree. Light grey
(192, 192, 192) is the transparent colour of toolbar images.
"""
import struct

GREY = (192, 192, 192)


def write_bmp(path, w, h, pixel):
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - w * 3)
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def glyphs(size, shapes):
    """shapes: one function per image, (x, y) -> colour or None."""
    def pixel(x, y):
        i, lx = divmod(x, size)
        c = shapes[i](lx, y)
        return c if c else GREY
    return pixel


def rect(x0, y0, x1, y1, fill, border=(0, 0, 0)):
    def f(x, y):
        if x0 <= x <= x1 and y0 <= y <= y1:
            return border if x in (x0, x1) or y in (y0, y1) else fill
        return None
    return f


def union(*fs):
    def f(x, y):
        for g in fs:
            c = g(x, y)
            if c:
                return c
        return None
    return f


def disc(cx, cy, r, fill):
    return lambda x, y: fill if (x - cx) ** 2 + (y - cy) ** 2 <= r * r else None


def line(x0, y0, x1, y1, colour, width=1):
    def f(x, y):
        dx, dy = x1 - x0, y1 - y0
        n = max(abs(dx), abs(dy), 1)
        for t in range(n + 1):
            px, py = x0 + dx * t / n, y0 + dy * t / n
            if abs(px - x) < width and abs(py - y) < width:
                return colour
        return None
    return f


WHITE, BLUE, YELLOW, RED, GREEN, DARK = (255, 255, 255), (0, 64, 192), (240, 200, 40), (200, 30, 30), (30, 150, 60), (64, 64, 64)

main = [
    rect(5, 2, 15, 18, WHITE),                                              # new: a page
    union(rect(2, 7, 18, 17, YELLOW), rect(2, 4, 9, 7, YELLOW)),             # open: a folder
    union(rect(6, 3, 14, 7, WHITE), rect(2, 2, 18, 18, BLUE)),               # save: a disk
    union(line(5, 3, 15, 15, DARK, 1.2), line(15, 3, 5, 15, DARK, 1.2), disc(5, 16, 2, RED), disc(15, 16, 2, RED)),  # cut
    union(rect(3, 2, 12, 13, WHITE), rect(8, 7, 17, 18, WHITE)),             # copy: two pages
    union(rect(7, 2, 13, 5, DARK), rect(3, 4, 17, 18, YELLOW)),              # paste: a board
    union(rect(6, 2, 14, 7, WHITE), rect(2, 7, 18, 14, DARK), rect(6, 12, 14, 18, WHITE)),  # print
    union(*[rect(2 + 6 * (i % 3), 3 + 6 * (i // 3), 6 + 6 * (i % 3), 7 + 6 * (i // 3), GREEN) for i in range(6)]),  # bank
    union(rect(2, 2, 7, 6, YELLOW), line(4, 7, 4, 16, DARK), line(4, 11, 10, 11, DARK), line(4, 16, 10, 16, DARK),
          rect(10, 9, 16, 13, WHITE), rect(10, 14, 16, 18, WHITE)),         # explorer: a tree
    union(disc(10, 10, 8, BLUE), rect(9, 13, 11, 15, WHITE), rect(9, 5, 11, 11, WHITE)),  # help
]
write_bmp("src/res/toolbar101.bmp", 21 * len(main), 21, glyphs(21, main))

z42 = [
    union(rect(3, 3, 17, 17, WHITE), line(5, 7, 15, 7, DARK), line(5, 10, 15, 10, DARK), line(5, 13, 12, 13, DARK)),  # sequence
    union(line(3, 10, 17, 10, DARK, 1.2), line(3, 10, 8, 5, DARK, 1.2), line(3, 10, 8, 15, DARK, 1.2)),  # back
    union(disc(10, 10, 7, RED), disc(10, 10, 3, YELLOW)),                   # stress
    union(line(2, 15, 6, 12, DARK), line(6, 12, 9, 15, DARK), line(9, 15, 13, 11, DARK), line(13, 11, 18, 14, DARK),
          line(11, 3, 11, 10, RED), line(9, 8, 11, 10, RED), line(13, 8, 11, 10, RED)),  # scan
]
write_bmp("src/res/toolbar903.bmp", 21 * len(z42), 21, glyphs(21, z42))


def splash(x, y):
    # A deep blue field with a lighter band and a stylised surface profile across it.
    import math
    base = (20, 40 + y // 4, 90 + y // 3)
    yp = 150 + int(25 * math.sin(x / 23.0) + 10 * math.sin(x / 7.0))
    if abs(y - yp) <= 1:
        return (250, 210, 60)
    if y > yp:
        return (30, 70 + y // 5, 120)
    return base


write_bmp("src/res/product134.bmp", 400, 250, splash)


def operator_icon(x, y):
    """The operator dialogs' "Apply the Operator?" picture: a profile being levelled by an arrow."""
    # a framed white card with a tilted profile, and an arrow turning it level
    if 2 <= x <= 29 and 4 <= y <= 27:
        if x in (2, 29) or y in (4, 27):
            return (0, 0, 0)
        base = 22 - (x - 3) // 3
        if y == base or y == base + 1:
            return (0, 96, 200)
        if y == 14 and 6 <= x <= 25:
            return (0, 150, 180)
        if x in (24, 25) and 10 <= y <= 18 and abs(y - 14) <= 26 - x + 2:
            return (0, 150, 180)
        if 20 <= x <= 23 and abs(y - 14) <= (x - 19):
            return (0, 150, 180)
        return (255, 255, 255)
    return GREY


write_bmp("src/res/operator711.bmp", 32, 32, operator_icon)


def write_ico(path, size, pixel):
    """A one-image icon file: 32-bit colour with alpha, and the mask from it. pixel(x, y) -> colour or None."""
    xor = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = 0
        row = bytearray(mask_stride)
        for x in range(size):
            c = pixel(x, y)
            if c is None:
                xor += bytes((0, 0, 0, 0))
                row[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = c
                xor += bytes((b, g, r, 255))
        mask += row
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    head = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    with open(path, "wb") as f:
        f.write(head + image)


def thumb(direction):
    """A range slider's thumb: a raised grey pointer whose tip is the thumb's point, at the middle of
    the side it points to (down, up, right or left)."""
    def pixel(x, y):
        # in the pointer's own frame: u across (0..31), v from the tip (0) to the back (31)
        if direction == "down":
            u, v = x, 31 - y
        elif direction == "up":
            u, v = x, y
        elif direction == "right":
            u, v = y, 31 - x
        else:
            u, v = y, x
        half = 7
        reach = v if v < 8 else 8  # the tip widens over 8 pixels, then the body runs straight
        if v > 22 or abs(u - 15.5) > reach + 0.5 or abs(u - 15.5) > half + 0.5:
            return None
        edge_far = v == 22 or abs(u - 15.5) >= min(reach, half) - 0.5
        if edge_far:
            return (0, 0, 0)
        if abs(u - 15.5) >= min(reach, half) - 1.5 or v == 21:
            return (128, 128, 128)
        if v == 1 or abs(u - 15.5) <= 0.5 and v < 3:
            return (255, 255, 255)
        return (192, 192, 192)
    return pixel


write_ico("src/res/thumb_right278.ico", 32, thumb("left"))
write_ico("src/res/thumb_left279.ico", 32, thumb("right"))
write_ico("src/res/thumb_below280.ico", 32, thumb("up"))
write_ico("src/res/thumb_above281.ico", 32, thumb("down"))


def operator_dialog_icon(x, y):
    """The operator dialogs' window icon: the operator picture, its grey background clear."""
    c = operator_icon(x, y)
    return None if c == GREY else c


write_ico("src/res/operator716.ico", 32, operator_dialog_icon)
