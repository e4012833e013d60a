#!/usr/bin/env python3
"""Draws Kestrow's window icon and the two decorations of its main window.

The pictures are a small phone with a lit screen showing a "K", the program's mark. Run it
from this folder to write the XPM files that form1.cpp compiles in; they are committed, so
a build needs no Python.
"""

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


def write_xpm(path, name, pixels):
    """Writes the picture as XPM, a C array that the program compiles in and Qt reads without
    its image-format plugins, which would cost the window's start-up more than drawing it."""
    height, width = len(pixels), len(pixels[0])
    keys = "0123456789abcdef"
    used = sorted({index for row in pixels for index in row})
    lines = ['"%d %d %d 1"' % (width, height, len(used))]
    lines += ['"%s c #%02X%02X%02X"' % ((keys[i],) + PALETTE[i]) for i in used]
    lines += ['"%s"' % "".join(keys[index] for index in row) for row in pixels]
    with open(path, "w") as out:
        out.write("/* XPM */\n// Written by make_pictures.py.\n")
        out.write("static const char* const %s[] = {\n" % name)
        out.write(",\n".join(lines) + "};\n")


if __name__ == "__main__":
    for name, size in (("icon32", (32, 32)), ("icon16", (16, 16)), ("image1", (38, 32)),
                       ("image3", (79, 58))):
        write_xpm(name + ".xpm", name + "_xpm", phone(*size))
