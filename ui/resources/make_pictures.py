#!/usr/bin/env python3
"""Draws Kestrow's window icon and the two decorations of its main window.

The pictures are a small phone with a lit screen showing a "K", the program's mark. Run it
from this folder to write the BMP files that ui/resources.qrc ships; they are committed, so
a build needs no Python.
"""
import struct

# The 16-colour palette of the icon (the classic VGA colours); the 24-bit decorations use the
# same colours.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, GREY, LIME, DARK_GREEN, WHITE, NAVY = 0, 8, 7, 10, 2, 15, 4

# The mark on the phone's screen, one character a pixel.
MARK = [
    "#...#",
    "#..#.",
    "#.#..",
    "##...",
    "#.#..",
    "#..#.",
    "#...#",
]


def phone(width, height):
    """Returns rows of palette indices: a phone body filling the picture, screen and keys."""
    pixels = [[GREY] * width for _ in range(height)]
    body_left, body_right = width // 5, width - width // 5 - 1
    for y in range(height):
        for x in range(body_left, body_right + 1):
            edge = x in (body_left, body_right) or y in (0, height - 1)
            pixels[y][x] = BLACK if edge else NAVY
    screen_left, screen_right = body_left + 2, body_right - 2
    screen_top, screen_bottom = 2, height * 11 // 20
    for y in range(screen_top, screen_bottom + 1):
        for x in range(screen_left, screen_right + 1):
            edge = x in (screen_left, screen_right) or y in (screen_top, screen_bottom)
            pixels[y][x] = DARK_GREEN if edge else LIME
    scale = max(1, min((screen_right - screen_left - 2) // 6, (screen_bottom - screen_top - 2) // 8))
    mark_left = (screen_left + screen_right - 5 * scale) // 2 + 1
    mark_top = (screen_top + screen_bottom - 7 * scale) // 2 + 1
    for row, line in enumerate(MARK):
        for column, char in enumerate(line):
            if char == "#":
                for dy in range(scale):
                    for dx in range(scale):
                        pixels[mark_top + row * scale + dy][mark_left + column * scale + dx] = BLACK
    keys_top = screen_bottom + 3
    key = max(1, (screen_right - screen_left) // 7)
    for row in range(3):
        for column in range(3):
            top = keys_top + row * (key + 2)
            left = screen_left + 1 + column * (2 * key + 1)
            for y in range(top, min(top + key, height - 2)):
                for x in range(left, min(left + key, body_right - 1)):
                    pixels[y][x] = WHITE
    return pixels


def write_bmp24(path, pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for index in row:
            r, g, b = PALETTE[index]
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    write_bmp(path, width, height, 24, b"", data)


def write_bmp4(path, pixels):
    height, width = len(pixels), len(pixels[0])
    stride = ((width + 1) // 2 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for x in range(0, width, 2):
            high = row[x]
            low = row[x + 1] if x + 1 < width else 0
            line.append(high << 4 | low)
        data += line + bytes(stride - len(line))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    write_bmp(path, width, height, 4, palette, data)


def write_bmp(path, width, height, depth, palette, data):
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    colours = len(palette) // 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, 0, len(data), 2835, 2835,
                       colours, colours)
    with open(path, "wb") as out:
        out.write(header + info + palette + data)


if __name__ == "__main__":
    write_bmp4("icon32.bmp", phone(32, 32))
    write_bmp4("icon16.bmp", phone(16, 16))
    write_bmp24("image1.bmp", phone(38, 32))
    write_bmp24("image3.bmp", phone(79, 58))
