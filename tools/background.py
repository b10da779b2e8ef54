#!/usr/bin/env python3
"""Draws Vexorin's screen background, a TI-92 look-alike, as an 8-bit bitmap.

The committed data/background.bmp is what the build packs into vexorin.tpk; run this script
again only to change the picture:

    python3 tools/background.py data/background.bmp [preview.ppm]
    python3 tools/background.py --show data/showbackground.bmp [preview.ppm]

The first is the interactive program's background (library record 0); --show draws the one the
live preview of the converter uses (record 1): a panel as large as the calculators' whole
240 x 128 screen, a strip for the status lines the program writes, and that mode's keys.

Pixels are indices into the mode 13h palette, which is also written as the bitmap's colour
table so that any viewer shows the picture as the program does. Index 255 is the picture's
transparent colour: there the white of the cleared screen shows through. The optional second
file is a preview with the transparent pixels white, scaled up four times.
"""
import os
import re
import struct
import sys

W, H = 320, 200

# The preview window that the program fills with the converted picture.
LCD = (38, 23, 275, 124)
# The live preview's panel, 240 x 128: the TI-92's whole screen fits it 1:1.
SHOWLCD = (40, 16, 279, 143)
# The strip under it where the program writes its two status lines, and where the legend's
# rows start.
SHOWSTRIP = (8, 148, 311, 166)
SHOWLEGEND = 169

# Palette indices.
CLEAR = 255  # transparent
BLACK = 0
WHITE = 15
EDGE = 16  # black, for outlines
BODY = 19
BODYLIGHT = 21
BEZEL = 22
BEZELLIGHT = 24
RIM = 17
LCDFACE = 29
LCDSHADE = 26
KEYCAP = 27
KEYLIGHT = 30
KEYSHADE = 23
KEYTEXT = 17
LABEL = 28
NAME = 31


def palette():
    """The 256 colours that the BIOS loads with mode 13h, as 8-bit RGB."""
    ega = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42),
           (42, 21, 0), (42, 42, 42), (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63),
           (63, 21, 21), (63, 21, 63), (63, 63, 21), (63, 63, 63)]
    greys = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]
    rings = [(0, 16, 31, 47, 63), (31, 39, 47, 55, 63), (45, 49, 54, 58, 63),
             (0, 7, 14, 21, 28), (14, 17, 21, 24, 28), (20, 22, 24, 26, 28),
             (0, 4, 8, 12, 16), (8, 10, 12, 14, 16), (11, 12, 13, 15, 16)]

    def hue(h):
        side, step = divmod(h, 4)
        return [(step, 0, 4), (4, 0, 4 - step), (4, step, 0), (4 - step, 4, 0), (0, 4, step),
                (0, 4 - step, 4)][side]

    levels = list(ega) + [(g, g, g) for g in greys]
    for ring in rings:
        levels += [tuple(ring[i] for i in hue(h)) for h in range(24)]
    levels += [(0, 0, 0)] * 8
    return [tuple((v * 255 + 31) // 63 for v in c) for c in levels]


def readfont():
    """The program's 5 x 7 font, read from its source so that the pictures and the text the
    program draws over them share their glyphs: {character: its seven rows from the top}."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "cli", "font.cpp")
    with open(source, encoding="ascii") as f:
        table = re.findall(r"\{'(\\.|[^\\])', \"([.# ]+)\"\}", f.read())
    return {c[-1]: rows for c, rows in table}


FONT = readfont()


class Canvas:
    def __init__(self):
        self.px = [[CLEAR] * W for _ in range(H)]

    def dot(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def rounded(self, x0, y0, x1, y1, r, c):
        """A filled rectangle with quarter-circle corners of radius r."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                cx = min(max(x, x0 + r), x1 - r)
                cy = min(max(y, y0 + r), y1 - r)
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.dot(x, y, c)

    def hline(self, x0, x1, y, c):
        self.rect(x0, y, x1, y, c)

    def vline(self, x, y0, y1, c):
        self.rect(x, y0, x, y1, c)

    def text(self, x, y, s, c, bold=False):
        """Draws s with its top-left at (x, y); returns the column after it."""
        for ch in s:
            for gy, row in enumerate(FONT[ch].split()):
                for gx, bit in enumerate(row):
                    if bit == '#':
                        self.dot(x + gx, y + gy, c)
                        if bold:
                            self.dot(x + gx + 1, y + gy, c)
            x += 7 if bold else 6
        return x


def textwidth(s, bold=False):
    return len(s) * (7 if bold else 6) - 1


def body(cv):
    cv.rounded(1, 1, 318, 198, 12, EDGE)
    cv.rounded(2, 2, 317, 197, 11, BODY)
    # A lighter band along the top edge, as light falls on the case.
    cv.hline(12, 307, 3, BODYLIGHT)


def bezel(cv, lcd=LCD, mx=12, my=10, r=6):
    """The frame around the glass, mx and my pixels wide at the sides and at top and bottom."""
    x0, y0, x1, y1 = lcd
    cv.rounded(x0 - mx, y0 - my, x1 + mx, y1 + my, r, EDGE)
    cv.rounded(x0 - mx + 1, y0 - my + 1, x1 + mx - 1, y1 + my - 1, r - 1, BEZEL)
    cv.hline(x0 - mx + r, x1 + mx - r, y0 - my + 1, BEZELLIGHT)
    # The dark rim the glass sits in, then the glass itself.
    cv.rect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, RIM)
    cv.rect(x0, y0, x1, y1, LCDFACE)
    # A shadow along the glass's top and left edges gives it depth; it sits outside the window
    # so the converted picture keeps the whole window.
    cv.hline(x0 - 1, x1 + 1, y0 - 1, LCDSHADE)
    cv.vline(x0 - 1, y0 - 1, y1 + 1, LCDSHADE)
    cv.hline(x0 - 1, x1 + 1, y1 + 1, EDGE)
    cv.vline(x1 + 1, y0 - 1, y1 + 1, EDGE)


def keycap(cv, x, y, label, width=None):
    """A key of the legend, 13 pixels high; returns the column after it."""
    w = width or textwidth(label) + 6
    cv.rounded(x, y, x + w - 1, y + 12, 2, EDGE)
    cv.rounded(x + 1, y, x + w - 2, y + 11, 2, KEYCAP)
    cv.hline(x + 2, x + w - 3, y + 1, KEYLIGHT)
    cv.hline(x + 2, x + w - 3, y + 11, KEYSHADE)
    cv.text(x + (w - textwidth(label)) // 2, y + 3, label, KEYTEXT)
    return x + w


# (keys, what they do): the command keys of the interactive preview, and of the live one.
KEYS = [
    [(["L"], "NEW FILE"), (["+", "-"], "THRESHOLD"), (["I"], "INVERT")],
    [(["S"], "SAVE"), (["ESC"], "QUIT")],
]
SHOWKEYS = [
    [(["D"], "METHOD"), (["+", "-"], "LEVEL"), (["[", "]"], "CONTRAST"), (["I"], "INVERT"),
     (["F"], "FIT")],
    [(["M"], "MODEL"), (["S"], "SAVE"), (["N", "P"], "PICTURE"), (["?"], "KEYS"),
     (["ESC"], "QUIT")],
]


def legend(cv, rows=KEYS, left=12, span=250, top=148, step=22, gap=14):
    """The key rows centred in the columns from left to left + span."""
    for n, row in enumerate(rows):
        widths = []
        for keys, what in row:
            caps = sum(max(13, textwidth(k) + 8) for k in keys) + 2 * (len(keys) - 1)
            widths.append(caps + 5 + textwidth(what))
        x = left + (span - (sum(widths) + gap * (len(row) - 1))) // 2
        y = top + n * step
        for (keys, what), w in zip(row, widths):
            start = x
            for k in keys:
                x = keycap(cv, x, y, k, max(13, textwidth(k) + 8)) + 2
            cv.text(x + 3, y + 3, what, LABEL)
            x = start + w + gap


def cursorpad(cv, cx, cy):
    """The round cursor pad at the right of the keyboard, arrows on its four sides."""
    cv.rounded(cx - 17, cy - 17, cx + 17, cy + 17, 17, EDGE)
    cv.rounded(cx - 16, cy - 16, cx + 16, cy + 16, 16, KEYCAP)
    cv.rounded(cx - 15, cy - 15, cx + 15, cy + 14, 15, KEYLIGHT)
    cv.rounded(cx - 14, cy - 13, cx + 14, cy + 14, 14, KEYCAP)
    cv.rounded(cx - 5, cy - 5, cx + 5, cy + 5, 5, KEYSHADE)
    for i in range(4):
        cv.hline(cx - i, cx + i, cy - 12 + i, KEYTEXT)
        cv.hline(cx - i, cx + i, cy + 12 - i, KEYTEXT)
        cv.vline(cx - 12 + i, cy - i, cy + i, KEYTEXT)
        cv.vline(cx + 12 - i, cy - i, cy + i, KEYTEXT)


def title(cv, right="BMP > .92I"):
    cv.text(14, 5, "VEXORIN", NAME, bold=True)
    cv.text(306 - textwidth(right), 5, right, LABEL)


def strip(cv):
    """A recessed strip for the program's status text."""
    x0, y0, x1, y1 = SHOWSTRIP
    cv.rounded(x0, y0, x1, y1, 2, EDGE)
    cv.rounded(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 2, BEZEL)
    cv.hline(x0 + 2, x1 - 2, y1 - 1, BEZELLIGHT)


def draw():
    cv = Canvas()
    body(cv)
    title(cv)
    bezel(cv)
    legend(cv)
    cursorpad(cv, 289, 165)
    return cv


def drawshow():
    cv = Canvas()
    body(cv)
    title(cv, "PICTURE > TI")
    bezel(cv, SHOWLCD, mx=8, my=4, r=3)
    strip(cv)
    legend(cv, SHOWKEYS, left=4, span=312, top=SHOWLEGEND, step=15, gap=6)
    return cv


def writebmp(path, cv, colours):
    """An uncompressed 8-bit bitmap, bottom row first, each row padded to 4 bytes."""
    pad = (4 - W % 4) % 4
    data = 14 + 40 + 256 * 4
    size = data + (W + pad) * H
    out = bytearray(b"BM" + struct.pack("<IHHI", size, 0, 0, data))
    out += struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, size - data, 2835, 2835, 256, 0)
    for r, g, b in colours:
        out += bytes((b, g, r, 0))
    for y in reversed(range(H)):
        out += bytes(cv.px[y]) + bytes(pad)
    with open(path, "wb") as f:
        f.write(out)


def writepreview(path, cv, colours, scale=4):
    rows = bytearray()
    for y in range(H):
        line = bytearray()
        for c in cv.px[y]:
            rgb = (255, 255, 255) if c == CLEAR else colours[c]
            line += bytes(rgb) * scale
        rows += bytes(line) * scale
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (W * scale, H * scale) + rows)


def main():
    args = sys.argv[1:]
    show = args[:1] == ["--show"]
    if show:
        args = args[1:]
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    cv = drawshow() if show else draw()
    colours = palette()
    writebmp(args[0], cv, colours)
    if len(args) == 2:
        writepreview(args[1], cv, colours)


if __name__ == "__main__":
    main()
