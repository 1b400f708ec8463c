"""Writers for the two Windows bitmap containers the artwork ships in.

Only the standard library is used, so the generators run on any machine
with Python 3 and their output is byte-for-byte reproducible.
"""

import struct

# 96 dpi: the skin is drawn on the 15-twips-per-pixel grid.
PIXELS_PER_METRE = 3780


def rgb(hex_text):
    """'003C74' -> (0x00, 0x3C, 0x74)."""
    v = int(hex_text, 16)
    return ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF)


def mix(a, b, t):
    """Linear blend from colour a (t = 0) to colour b (t = 1), rounded."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def gradient(top, bottom, n):
    """n colours from top to bottom, both ends included."""
    if n == 1:
        return [top]
    return [mix(top, bottom, i / (n - 1)) for i in range(n)]


def bmp24(rows):
    """A 24-bit BMP (BITMAPINFOHEADER, bottom-up, BGR) from rows of (r, g, b), top row first."""
    height = len(rows)
    width = len(rows[0])
    if any(len(r) != width for r in rows):
        raise ValueError("ragged bitmap")
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels),
                       PIXELS_PER_METRE, PIXELS_PER_METRE, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + bytes(pixels)


def _and_mask(width, height, transparent):
    """1-bit AND mask rows, bottom-up, each padded to 32 bits; transparent(x, y) -> bool."""
    stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(height)):
        line = bytearray(stride)
        for x in range(width):
            if transparent(x, y):
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return bytes(mask)


def ico_image_4bpp(indices, palette):
    """One 16-colour icon image: rows of palette indices, None = transparent.

    Transparent pixels carry index 0 (black) in the colour bitmap, so the
    AND-then-XOR blit leaves the screen untouched there.
    """
    height = len(indices)
    width = len(indices[0])
    if len(palette) != 16:
        raise ValueError("a 4-bit icon needs 16 palette entries")
    stride = ((width * 4 + 31) // 32) * 4
    xor = bytearray()
    for row in reversed(indices):
        line = bytearray(stride)
        for x, v in enumerate(row):
            v = 0 if v is None else v
            line[x // 2] |= (v << 4) if x % 2 == 0 else v
        xor += line
    mask = _and_mask(width, height, lambda x, y: indices[y][x] is None)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0,
                       len(xor) + len(mask), 0, 0, 16, 0)
    return (width, height, 16, 4, info + pal + bytes(xor) + mask)


def ico_image_32bpp(pixels):
    """One true-colour icon image with alpha: rows of (r, g, b, a), top row first."""
    height = len(pixels)
    width = len(pixels[0])
    if width > 256 or height > 256:
        raise ValueError("icon images are at most 256 pixels")
    xor = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    # Old readers that ignore alpha still get a usable shape from the mask.
    mask = _and_mask(width, height, lambda x, y: pixels[y][x][3] < 128)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                       len(xor) + len(mask), 0, 0, 0, 0)
    return (width, height, 0, 32, info + bytes(xor) + mask)


def ico(images):
    """An .ico file from images made by ico_image_4bpp / ico_image_32bpp."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = bytearray()
    data = bytearray()
    for width, height, colours, bits, blob in images:
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, 1, bits,
                                 len(blob), offset + len(data))
        data += blob
    return header + bytes(directory) + bytes(data)
