#!/usr/bin/env python3
"""Draws the five button icons of Copravo's window: app/ui/icons/{from,to,copy,stop,help}.ico.

Run by hand (python3 tools/gen_button_icons.py); the output is committed.
Each icon holds a 32 x 32 and a 16 x 16 image in the classic 16-colour
palette with an AND mask, the form the buttons' saved properties carry.
The 32-pixel images are built from shapes with one-pixel outlines, the
16-pixel ones are drawn pixel by pixel: at that size every pixel is a
decision, and scaled-down shapes turn to mud.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmpwrite import ico, ico_image_4bpp  # noqa: E402

# The classic 16-colour palette in its usual index order, and the letter
# each colour has in the drawings below ('.' is transparent).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
# K black, r maroon, g green, y olive, n navy, p purple, t teal, s silver,
# d grey, R red, G lime, Y yellow, B blue, M fuchsia, C aqua, W white.
INDEX = {
    "K": 0, "r": 1, "g": 2, "y": 3, "n": 4, "p": 5, "t": 6, "s": 7,
    "d": 8, "R": 9, "G": 10, "Y": 11, "B": 12, "M": 13, "C": 14, "W": 15,
}


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[None] * size for _ in range(size)]

    # --- masks: sets of (x, y) -------------------------------------------------
    def poly(self, points):
        """Pixels whose centres lie inside the polygon (corner coordinates)."""
        out = set()
        n = len(points)
        for y in range(self.size):
            cy = y + 0.5
            for x in range(self.size):
                cx = x + 0.5
                inside = False
                for i in range(n):
                    x1, y1 = points[i]
                    x2, y2 = points[(i + 1) % n]
                    if (y1 > cy) != (y2 > cy):
                        if cx < x1 + (cy - y1) * (x2 - x1) / (y2 - y1):
                            inside = not inside
                if inside:
                    out.add((x, y))
        return out

    def rect(self, x0, y0, x1, y1):
        """Inclusive pixel rectangle."""
        return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}

    def disc(self, cx, cy, r):
        return {(x, y) for y in range(self.size) for x in range(self.size)
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r}

    @staticmethod
    def border(mask):
        """The pixels of mask that touch the outside sideways: a thin outline."""
        return {(x, y) for x, y in mask
                if any(n not in mask for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))}

    # --- painting --------------------------------------------------------------
    def fill(self, mask, colour):
        for x, y in mask:
            if 0 <= x < self.size and 0 <= y < self.size:
                self.px[y][x] = INDEX[colour]

    def shape(self, mask, face, outline="K"):
        self.fill(mask, face)
        self.fill(self.border(mask), outline)
        return mask

    def dot(self, x, y, colour):
        self.fill({(x, y)}, colour)

    def stamp(self, x0, y0, rows):
        """Hand-drawn pixels; '.' leaves what is below."""
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                if c != ".":
                    self.dot(x0 + x, y0 + y, c)

    def rows(self):
        return self.px


def drawing(rows):
    """A whole image drawn by hand, one string per row."""
    size = len(rows)
    for i, r in enumerate(rows):
        if len(r) != size:
            raise ValueError(f"row {i} is {len(r)} pixels wide, want {size}: {r!r}")
    return [[None if c == "." else INDEX[c] for c in r] for r in rows]


# --- shared pieces --------------------------------------------------------------

def document(c, x0, y0, x1, y1, fold=4, lines=True):
    """A white page with a folded top-right corner and lines of text."""
    page = c.poly([(x0, y0), (x1 + 1 - fold, y0), (x1 + 1, y0 + fold), (x1 + 1, y1 + 1), (x0, y1 + 1)])
    c.shape(page, "W")
    # the fold: a grey triangle under the turned-down corner
    fx = x1 + 1 - fold
    for i in range(fold):
        c.dot(fx, y0 + i, "K")
        for x in range(fx + 1, fx + 1 + i):
            c.dot(x, y0 + i, "s")
    for x in range(fx, x1 + 1):
        c.dot(x, y0 + fold, "K")
    if lines:
        for y in range(y0 + fold + 2, y1 - 1, 2):
            right = x1 - 2 if (y // 2) % 3 else x1 - 5
            for x in range(x0 + 2, right + 1):
                c.dot(x, y, "d")
    return page


def closed_folder(c, x0, y0, x1, y1, tab=8):
    """A yellow folder seen from the front, tab at the top left."""
    c.shape(c.rect(x0, y0, x0 + tab, y0 + 3), "Y")
    body = c.shape(c.rect(x0, y0 + 2, x1, y1), "Y")
    # highlight along the top and left, shadow along the bottom and right
    for x in range(x0 + 1, x1):
        c.dot(x, y0 + 3, "W")
    for y in range(y0 + 3, y1):
        c.dot(x0 + 1, y, "W")
    for x in range(x0 + 2, x1):
        c.dot(x, y1 - 1, "y")
    for y in range(y0 + 4, y1):
        c.dot(x1 - 1, y, "y")
    return body


# --- the five icons at 32 pixels ------------------------------------------------

def from32():
    c = Canvas(32)
    # back of the open folder, its inside in shadow
    c.shape(c.rect(1, 6, 10, 9), "Y")
    c.shape(c.rect(1, 8, 25, 28), "y")
    for x in range(2, 10):
        c.dot(x, 7, "W")
    # the page being taken out of it
    document(c, 8, 2, 21, 21)
    # front flap, tilted open
    flap = c.poly([(7, 15), (31, 15), (26, 29), (1, 29)])
    c.shape(flap, "Y")
    for x in range(8, 30):
        c.dot(x, 16, "W")
    for x in range(3, 26):
        c.dot(x, 27, "y")
    return c.rows()


def to32():
    c = Canvas(32)
    closed_folder(c, 1, 13, 30, 30, tab=10)
    # the page going in, half inside the folder's mouth
    document(c, 3, 1, 15, 15, fold=4)
    # green arrow pointing into the folder
    arrow = c.poly([(20, 1), (26, 1), (26, 11), (30.5, 11), (23, 19), (15.5, 11), (20, 11)])
    c.shape(arrow, "G", "g")
    for y in range(2, 12):
        c.dot(21, y, "W")
    return c.rows()


def copy32():
    c = Canvas(32)
    document(c, 1, 1, 17, 21, fold=5)
    document(c, 9, 7, 25, 28, fold=5)
    # a play triangle: the copy starts
    tri = c.poly([(17, 14), (31, 22.5), (17, 31)])
    c.shape(tri, "G", "g")
    for y in range(17, 28):
        c.dot(18, y, "W")
    return c.rows()


def stop32():
    c = Canvas(32)
    k = 9.5
    octagon = [(k, 1), (32 - k, 1), (31, k), (31, 32 - k), (32 - k, 31), (k, 31), (1, 32 - k), (1, k)]
    outer = c.shape(c.poly(octagon), "R", "r")
    ring = c.border(outer - c.border(outer))
    c.fill(ring, "W")
    # a white square: the sign every player uses for stop
    c.shape(c.rect(11, 11, 20, 20), "W", "W")
    # light from the top left on the red face
    c.fill({(x, y) for x, y in outer - c.border(outer) - ring
            if x + y < 18 and (x, y) not in c.rect(11, 11, 20, 20)}, "R")
    c.shape(c.rect(11, 11, 20, 20), "W", "s")
    c.fill(c.rect(12, 12, 19, 19), "W")
    return c.rows()


QUESTION32 = [
    "..WWWWWW..",
    ".WWWWWWWW.",
    "WWWW..WWWW",
    "WWW....WWW",
    "WWW....WWW",
    ".......WWW",
    "......WWWW",
    ".....WWWW.",
    "....WWWW..",
    "....WWW...",
    "....WWW...",
    "....WWW...",
    "..........",
    "....WWW...",
    "....WWW...",
    "....WWW...",
]


def help32():
    c = Canvas(32)
    ball = c.shape(c.disc(16, 16, 15), "B", "n")
    # a soft highlight at the top left, shade at the bottom right
    inside = ball - c.border(ball)
    rim = c.border(inside)
    c.fill({(x, y) for x, y in rim if x + y < 22 and abs(x - y) < 9}, "C")
    c.fill({(x, y) for x, y in ball - c.border(ball) if (x - 16) ** 2 + (y - 16) ** 2 > 130 and x + y > 36}, "n")
    c.stamp(11, 8, QUESTION32)
    return c.rows()


# --- the five icons at 16 pixels ------------------------------------------------

FROM16 = drawing([
    "................",
    "....KKKKKKK.....",
    "....KWWWWWKK....",
    ".KKKKWddWWWsK...",
    "KYWYKWWWWWWWK...",
    "KYyyKWddddWWK...",
    "KYyyKWWWWWWWK...",
    "KYyyKWddddWWK...",
    "KYyKKKKKKKKKKKKK",
    "KYyKYWWWWWWWWWWK",
    "KYKYYYYYYYYYYYK.",
    "KYKYYYYYYYYYYYK.",
    "KKYYYYYYYYYYYK..",
    "KKYyyyyyyyyyyK..",
    "KKKKKKKKKKKKKK..",
    "................",
])

TO16 = drawing([
    ".KKKKKK....KKK..",
    ".KWWWWKK...KGgK.",
    ".KWddWWsK..KGgK.",
    ".KWWWWWWK..KGgK.",
    ".KWddddWK.KKGgKK",
    ".KWWWWWWK.KGGGgK",
    "KKKKKKKKKKKKGGgK",
    "KYWWWKWWWWWKKgKK",
    "KYKKKKKKKKKKKKYK",
    "KWYYYYYYYYYYYYyK",
    "KWYYYYYYYYYYYYyK",
    "KWYYYYYYYYYYYYyK",
    "KWYYYYYYYYYYYYyK",
    "KYyyyyyyyyyyyyyK",
    "KKKKKKKKKKKKKKKK",
    "................",
])

def copy16():
    c = Canvas(16)
    document(c, 0, 0, 8, 11, fold=3)
    document(c, 4, 3, 12, 15, fold=3)
    c.stamp(8, 8, [
        "gg......",
        "gGgg....",
        "gWGGgg..",
        "gWGGGGgg",
        "gGGGGGgg",
        "gGGGgg..",
        "gGgg....",
        "gg......",
    ])
    return c.rows()


STOP16 = drawing([
    "................",
    ".....rrrrrr.....",
    "....rRRRRRRr....",
    "...rRWWWWWWRr...",
    "..rRWRRRRRRWRr..",
    ".rRWRRRRRRRRWRr.",
    ".rRWRWWWWWWRWRr.",
    ".rRWRWWWWWsRWRr.",
    ".rRWRWWWWWsRWRr.",
    ".rRWRWWWWWsRWRr.",
    ".rRWRWsssssRWRr.",
    "..rRWRRRRRRWRr..",
    "...rRWWWWWWRr...",
    "....rRRRRRRr....",
    ".....rrrrrr.....",
    "................",
])

HELP16 = drawing([
    ".....nnnnnn.....",
    "...nnBBBBBBnn...",
    "..nBCCBBBBBBBn..",
    ".nBCCBWWWWBBBBn.",
    ".nBCBWWBBWWBBBn.",
    "nBBBBWWBBWWBBBBn",
    "nBBBBBBBBWWBBBBn",
    "nBBBBBBBWWBBBBBn",
    "nBBBBBBWWBBBBBBn",
    "nBBBBBBWWBBBBBBn",
    "nBBBBBBBBBBBBBBn",
    ".nBBBBBWWBBBBBn.",
    ".nBBBBBWWBBBBnn.",
    "..nBBBBBBBBBnn..",
    "...nnBBBBBnnn...",
    ".....nnnnnn.....",
])


ICONS = {
    "from": (from32, FROM16),
    "to": (to32, TO16),
    "copy": (copy32, copy16()),
    "stop": (stop32, STOP16),
    "help": (help32, HELP16),
}


def generate(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, (big, small) in ICONS.items():
        data = ico([ico_image_4bpp(big(), PALETTE), ico_image_4bpp(small, PALETTE)])
        with open(os.path.join(out_dir, name + ".ico"), "wb") as f:
            f.write(data)
    return list(ICONS)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "ui", "icons")
    names = generate(out)
    print(f"{len(names)} icons written to {out}")
