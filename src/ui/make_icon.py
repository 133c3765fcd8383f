#!/usr/bin/env python3
"""Draws the application icon and writes it as a Windows .ico file.

The icon is a rounded square in a blue-to-violet gradient carrying a white
circular arrow (the update) around a white dot. Every size is drawn from the
same vector description with 4x4 supersampling, so small sizes stay crisp
instead of being scaled down from the large one. The 256-pixel image is stored
as PNG (as Windows expects for that size), the others as 32-bit DIBs with alpha.

    make_icon.py OUT.ico          write the icon
    make_icon.py --check ICO      exit 1 unless ICO is what this script writes
"""
import math
import struct
import sys
import zlib

SIZES = (256, 128, 64, 48, 32, 16)
SAMPLES = 4

TOP = (0x2D, 0x7F, 0xF0)
BOTTOM = (0x5A, 0x2E, 0xC8)
WHITE = (0xFF, 0xFF, 0xFF)

CORNER = 0.22
RING_RADIUS = 0.265
RING_HALF_WIDTH = 0.055
GAP_FROM, GAP_TO = math.radians(28), math.radians(95)  # counter-clockwise, y up
DOT_RADIUS = 0.085


def in_rounded_square(x, y):
    m = 0.04  # margin
    lo, hi = m, 1 - m
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    r = CORNER
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_triangle(p, a, b, c):
    def side(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])
    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def arrow_head():
    # At the arc's end (GAP_FROM), pointing counter-clockwise into the gap.
    t = GAP_FROM
    cx, cy = math.cos(t) * RING_RADIUS, math.sin(t) * RING_RADIUS
    rx, ry = math.cos(t), math.sin(t)        # radial
    tx, ty = -math.sin(t), math.cos(t)       # tangent, counter-clockwise
    half = RING_HALF_WIDTH * 2.3
    length = RING_HALF_WIDTH * 3.2
    a = (cx + rx * half, cy + ry * half)
    b = (cx - rx * half, cy - ry * half)
    c = (cx + tx * length, cy + ty * length)
    return a, b, c


ARROW = arrow_head()


def in_symbol(x, y):
    # Centred coordinates, y pointing up.
    u, v = x - 0.5, 0.5 - y
    d = math.hypot(u, v)
    if d <= DOT_RADIUS:
        return True
    if abs(d - RING_RADIUS) <= RING_HALF_WIDTH:
        angle = math.atan2(v, u) % (2 * math.pi)
        if not (GAP_FROM < angle < GAP_TO):
            return True
    return in_triangle((u, v), *ARROW)


def render(size):
    """Rows of (r, g, b, a) tuples, top row first."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            bg = fg = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if in_rounded_square(x, y):
                        if in_symbol(x, y):
                            fg += 1
                        else:
                            bg += 1
            covered = bg + fg
            if covered == 0:
                row.append((0, 0, 0, 0))
                continue
            t = (py + 0.5) / size
            back = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
            colour = [(back[i] * bg + WHITE[i] * fg) / covered for i in range(3)]
            row.append(tuple(int(round(c)) for c in colour) + (int(round(255 * covered / n)),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(rows):
    size = len(rows)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def icon():
    images = [png(render(s)) if s == 256 else dib(render(s)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], "rb") as f:
            same = f.read() == icon()
        if not same:
            print(f"{argv[2]} differs from what make_icon.py draws", file=sys.stderr)
        return 0 if same else 1
    if len(argv) == 2:
        with open(argv[1], "wb") as f:
            f.write(icon())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
