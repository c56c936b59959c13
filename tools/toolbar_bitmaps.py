"""What the toolbar-drawing scripts share: 16 x 15 buttons, 24-bit, light grey transparent; buttons
read from an existing bitmap, drawn point by point, and written."""
import struct

W, H = 16, 15
GREY_BACK = (192, 192, 192)
INK, DARK, PAPER = (0, 0, 0), (128, 128, 128), (255, 255, 255)


def read_buttons(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    buttons = []
    for k in range(width // W):
        px = []
        for y in range(H):
            row = data[offset + (height - 1 - y) * stride:]
            px.append([tuple(reversed(row[3 * x:3 * x + 3])) for x in range(k * W, (k + 1) * W)])
        buttons.append(px)
    return buttons


def blank():
    return [[GREY_BACK] * W for _ in range(H)]


def dots(px, points, c):
    for x, y in points:
        if 0 <= x < W and 0 <= y < H:
            px[y][x] = c
    return px


def span(x0, y0, x1, y1):
    """The points of a horizontal or vertical run, ends included."""
    return [(x, y) for x in range(min(x0, x1), max(x0, x1) + 1) for y in range(min(y0, y1), max(y0, y1) + 1)]


def write(path, buttons):
    w = W * len(buttons)
    stride = (w * 3 + 3) & ~3
    rows = b"".join(
        bytes(b for px in buttons for (r, g, bl) in px[y] for b in (bl, g, r)) + b"\0" * (stride - w * 3)
        for y in range(H - 1, -1, -1))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, H, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    open(path, "wb").write(head + info + rows)
