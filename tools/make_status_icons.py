#!/usr/bin/env python3
"""Draws the status bar's icons (src/res/): the closed padlock of a locked document, the two user-mode
badges and the empty icon of a free document or the normal mode. Run from the repository's root
(python3 tools/make_status_icons.py) after changing a picture; the files are kept in the tree.
"""
import struct


def write_ico(path, pixel, size=16):
    """One 32-bit image with alpha and its AND mask; pixel(x, y) gives (r, g, b) or None (clear)."""
    rows = range(size - 1, -1, -1)  # bottom-up
    colour = b"".join(bytes((c[2], c[1], c[0], 255)) if c else bytes(4)
                      for y in rows for c in (pixel(x, y) for x in range(size)))
    mask = b"".join(struct.pack(">I", sum(1 << (31 - x) for x in range(size) if pixel(x, y) is None)) for y in rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(header) + len(colour) + len(mask), 22)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + entry + header + colour + mask)

GOLD = (200, 150, 0)
DARK = (90, 60, 0)
BLUE = (0, 70, 200)
ORANGE = (220, 110, 0)
WHITE = (255, 255, 255)


def padlock(x, y):
    # Shackle: a ring over the body.
    if 2 <= y <= 7 and x in (4, 11) or y == 2 and 5 <= x <= 10 or y == 1 and 6 <= x <= 9:
        return DARK
    if 7 <= y <= 14 and 2 <= x <= 13:
        if y in (7, 14) or x in (2, 13):
            return DARK
        if x in (7, 8) and 9 <= y <= 11:
            return DARK  # keyhole
        return GOLD
    return None


def badge(colour, letter):
    def f(x, y):
        dx, dy = x - 7.5, y - 7.5
        if dx * dx + dy * dy > 48:
            return None
        return WHITE if (x, y) in letter else colour
    return f


# "E" and "P" in a 5 x 7 cell centred on the badge.
E = {(6, y) for y in range(4, 11)} | {(x, 4) for x in range(6, 10)} | {(x, 7) for x in range(6, 9)} | {(x, 10) for x in range(6, 10)}
P = {(6, y) for y in range(4, 11)} | {(x, 4) for x in range(6, 9)} | {(x, 7) for x in range(6, 9)} | {(9, 5), (9, 6)}

if __name__ == "__main__":
    write_ico("src/res/document_locked557.ico", padlock)
    write_ico("src/res/user_mode_expert560.ico", badge(BLUE, E))
    write_ico("src/res/status_free561.ico", lambda x, y: None)
    write_ico("src/res/user_mode_production601.ico", badge(ORANGE, P))
