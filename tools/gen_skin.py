#!/usr/bin/env python3
"""Draws the skin of the Lumisk command button: buttonctl/skin/*.bmp and skin.qrc.

Run by hand from anywhere (python3 tools/gen_skin.py); the output is committed.
The control composes a face from nine pieces per state: four 3 x 3 corners
drawn as they are, the top and bottom strips stretched sideways, the left and
right strips stretched downwards, the interior stretched both ways.

Choices made where only the colours were fixed:
- Top and bottom strips are 1 pixel long: they hold flat rows, and the
  control stretches them anyway.
- Left and right strips are 3 x 22 and interiors 4 x 22, so that their
  vertical gradients line up row for row when both are stretched to the same
  height.  Gradients are linear, both end colours included.
- A strip whose columns are "X, then Y to Z" has the outer column X and both
  inner columns running from Y to Z; "X, then P/Q to Z" starts the two inner
  columns at P and Q.
- Corners: a quarter circle of radius ~2.5 pixels.  The outermost pixel is
  the window face colour of the style's desktop theme (sky blue ECE9D8,
  olive E6E1D0, silver E0DFE3, the last also matching Copravo's E0E0E0
  window), its two neighbours blend the face 60/40 with the outline, the
  diagonal pixel is the outline, and the remaining pixels continue the rows
  and columns of the adjoining strips at their ends, the inner pixel being
  the average of the two inner strips it joins.
- Pressed interiors are vertical gradients over their whole height; the
  olive one is darkest in its middle row.
- toolbox.bmp is a small hovered sky-blue button with a caption on the
  classic C0C0C0 palette background.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmpwrite import bmp24, gradient, mix, rgb  # noqa: E402

STRIP_LENGTH = 22
INTERIOR_WIDTH = 4

PREFIX = {0: "c", 1: "a", 2: "b"}
FACE = {0: rgb("ECE9D8"), 1: rgb("E6E1D0"), 2: rgb("E0DFE3")}


def flat(c):
    return (c, c)


def run(a, b):
    return (a, b)


# Per style and state: top rows and bottom rows (outside in), left and right
# columns (outside in, each a top-to-bottom pair), interior (top, bottom).
def _style_table():
    h = rgb
    t = {}
    # sky blue
    t[0, 0] = dict(top=["255783", "CEE7FF", "CEE7FF"], bottom=["003C74", "6982EE", "89ADE4"],
                   left=[flat(h("003C74")), run(h("BAD3F5"), h("89ADE4")), run(h("BAD3F5"), h("89ADE4"))],
                   inner=("FCFCFB", "ECEBE6"))
    t[0, 1] = dict(top=["003C74", "FFF0CF", "FDD889"], bottom=["003C74", "E59700", "F8B230"],
                   left=[flat(h("003C74")), run(h("FEDF9A"), h("F9B435")), run(h("FCD279"), h("F9B435"))],
                   inner=("FCFCFB", "ECEBE5"))
    t[0, 2] = dict(top=["003C74", "FFFFFF", "FEFEFE"], bottom=["003C74", "D6D0C5", "E0DED4"],
                   left=[flat(h("003C74")), run(h("FDFDFC"), h("ECEBE6")), run(h("FDFDFC"), h("ECEBE6"))],
                   right=[flat(h("003C74")), run(h("FBFBFA"), h("F0EFE9")), run(h("FBFBFA"), h("F0EFE9"))],
                   inner=("FCFCFB", "ECEBE5"))
    # olive green
    t[1, 0] = dict(top=["376206", "C2D18F", "B1CB80"], bottom=["376206", "A8A766", "90C154"],
                   left=[flat(h("376206")), flat(h("AFCA7B")), flat(h("AFCA7B"))],
                   right=[flat(h("376206")), flat(h("A7C872")), flat(h("A7C872"))],
                   inner=("FAF9E9", "FBFAE8"))
    t[1, 1] = dict(top=["376206", "FCC595", "EDBE96"], bottom=["376206", "CF7225", "E3914F"],
                   left=[flat(h("376206")), run(h("EEC9A5"), h("E39152")), run(h("EEC9A5"), h("E39152"))],
                   inner=("F7F4E3", "F6F3E3"))
    t[1, 2] = dict(top=["376206", "FFFFF6", "FFFFF5"], bottom=["376206", "E3D1B8", "ECE1C9"],
                   left=[flat(h("376206")), flat(h("FFFFF3")), flat(h("FFFFF3"))],
                   right=[flat(h("376206")), run(h("FDFEF0"), h("EEE4CE")), run(h("FDFEF0"), h("EEE4CE"))],
                   inner=("FCFCFB", "ECEBE5"))
    # silver; its hover state keeps the olive top edge it has always had
    t[2, 0] = dict(top=["003C74", "CEE7FF", "BCD4F6"], bottom=["003C74", "6982EE", "89ADE4"],
                   left=[flat(h("003C74")), run(h("BAD3F5"), h("8BADE4")), flat(h("FFFFFF"))],
                   inner=("FDFDFD", "CDCCDF"))
    t[2, 1] = dict(top=["376206", "FCC595", "EDBE96"], bottom=["003C74", "E59700", "F8B330"],
                   left=[flat(h("003C74")), run(h("FEDF9A"), h("FABA41")), run(h("FEDF9A"), h("FABA41"))],
                   inner=("FDFDFD", "D6D7E7"))
    t[2, 2] = dict(top=["003C74", "FFFFFF", "FFFFFF"], bottom=["003C74", "C6C5D7", "C6C5D7"],
                   left=[flat(h("003C74")), flat(h("FFFFFF")), run(h("FDFDFD"), h("CDCCDF"))],
                   inner=("FDFDFD", "CDCCDF"))
    for key, s in t.items():
        s["top"] = [h(c) for c in s["top"]]
        s["bottom"] = [h(c) for c in s["bottom"]]
        s.setdefault("right", s["left"])
        s["inner"] = tuple(h(c) for c in s["inner"])
    return t


STYLES = _style_table()


def column(pair):
    return gradient(pair[0], pair[1], STRIP_LENGTH)


def pieces(style, state):
    """The nine bitmaps of one style and state, as rows of (r, g, b)."""
    s = STYLES[style, state]
    face = FACE[style]
    top, bottom, left, right = s["top"], s["bottom"], s["left"], s["right"]
    out = {}
    out["up"] = [[c] for c in top]
    out["down"] = [[c] for c in reversed(bottom)]
    lcols = [column(p) for p in left]
    rcols = [column(p) for p in right]
    out["left"] = [[lcols[0][y], lcols[1][y], lcols[2][y]] for y in range(STRIP_LENGTH)]
    out["right"] = [[rcols[2][y], rcols[1][y], rcols[0][y]] for y in range(STRIP_LENGTH)]
    inner = gradient(s["inner"][0], s["inner"][1], STRIP_LENGTH)
    out["inner"] = [[c] * INTERIOR_WIDTH for c in inner]

    def corner(horizontal, vertical):
        """Top-left orientation: horizontal = rows of the top/bottom strip
        (outside in), vertical = column colours of the side strip (outside
        in) at the end that meets this corner."""
        oh, ov = horizontal[0], vertical[0]
        outline = mix(oh, ov, 0.5)
        return [
            [face, mix(face, oh, 0.4), oh],
            [mix(face, ov, 0.4), outline, horizontal[1]],
            [ov, vertical[1], mix(horizontal[2], vertical[2], 0.5)],
        ]

    def flip_x(rows):
        return [list(reversed(r)) for r in rows]

    def flip_y(rows):
        return list(reversed(rows))

    l_top = [c[0] for c in lcols]
    l_bot = [c[-1] for c in lcols]
    r_top = [c[0] for c in rcols]
    r_bot = [c[-1] for c in rcols]
    out["tl"] = corner(top, l_top)
    out["tr"] = flip_x(corner(top, r_top))
    out["bl"] = flip_y(corner(bottom, l_bot))
    out["br"] = flip_x(flip_y(corner(bottom, r_bot)))
    return out


def pressed(style):
    if style == 0:
        g = gradient(rgb("E4E4DD"), rgb("E3E2DB"), 29)
        return [[c] * 27 for c in g]
    if style == 1:
        g = gradient(rgb("EEE9D5"), rgb("EAE2CA"), 7) + gradient(rgb("EAE2CA"), rgb("F2ECD8"), 7)[1:]
        return [[c] for c in g]
    g = gradient(rgb("B3B2C5"), rgb("FFFFFF"), 13)
    return [[c] for c in g]


def compose(parts, width, height):
    """The face the control shows at width x height pixels (nearest-pixel
    stretching), used for the toolbox picture."""
    img = [[None] * width for _ in range(height)]

    def put(rows, x0, y0, w, h):
        sh, sw = len(rows), len(rows[0])
        for y in range(h):
            for x in range(w):
                img[y0 + y][x0 + x] = rows[y * sh // h][x * sw // w]

    put(parts["inner"], 3, 3, width - 6, height - 6)
    put(parts["up"], 3, 0, width - 6, 3)
    put(parts["down"], 3, height - 3, width - 6, 3)
    put(parts["left"], 0, 3, 3, height - 6)
    put(parts["right"], width - 3, 3, 3, height - 6)
    put(parts["tl"], 0, 0, 3, 3)
    put(parts["tr"], width - 3, 0, 3, 3)
    put(parts["bl"], 0, height - 3, 3, 3)
    put(parts["br"], width - 3, height - 3, 3, 3)
    return img


def toolbox():
    background = rgb("C0C0C0")
    img = [[background] * 16 for _ in range(15)]
    button = compose(pieces(0, 1), 16, 11)
    # Blend the rounded corners into the palette background instead of the theme face.
    for y, row in enumerate(button):
        for x, c in enumerate(row):
            if c == FACE[0]:
                c = background
            img[2 + y][x] = c
    ink = rgb("000000")
    # A caption: two short words on the middle row.
    for x in (4, 5, 6, 8, 9, 10, 11):
        img[7][x] = ink
    for x in (4, 6, 9, 11):
        img[6][x] = mix(ink, img[6][x], 0.5)
    return img


def generate(skin_dir):
    os.makedirs(skin_dir, exist_ok=True)
    names = []

    def write(name, rows):
        with open(os.path.join(skin_dir, name), "wb") as f:
            f.write(bmp24(rows))
        names.append(name)

    for style in (0, 1, 2):
        for piece in ("up", "down", "left", "right", "tl", "tr", "bl", "br", "inner"):
            for state in (0, 1, 2):
                write(f"{PREFIX[style]}{piece}{state}.bmp", pieces(style, state)[piece])
    for style in (0, 1, 2):
        write(f"whendown{style}.bmp", pressed(style))
    write("toolbox.bmp", toolbox())

    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/lumisk/skin">']
    qrc += [f"    <file>{n}</file>" for n in names]
    qrc += ["</qresource>", "</RCC>", ""]
    with open(os.path.join(skin_dir, "skin.qrc"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(qrc))
    return names


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "buttonctl", "skin")
    written = generate(out)
    print(f"{len(written)} bitmaps and skin.qrc written to {out}")
