#!/usr/bin/env python3
"""Draws the Zolva icon at each of its six sizes and writes the PNG images and
the .ico that the resource script includes.

The design is a rounded teal tile with a white "Z" and an amber coin. It is
drawn separately for every size from the same geometry, with stroke widths
and positions snapped to whole pixels at the small sizes so that 16 and 24
pixel versions stay crisp. Only the Python standard library is used, so the
output is the same byte for byte on every machine.

    python3 res/art/make_icons.py            # writes res/icons/
    python3 res/art/make_icons.py --out DIR      # writes them elsewhere
    python3 res/art/make_icons.py --preview out.png
"""
import struct
import sys
import zlib
from pathlib import Path

SIZES = [256, 64, 48, 32, 24, 16]
TEAL_TOP = (18, 140, 126)
TEAL_BOTTOM = (7, 94, 84)
WHITE = (255, 255, 255)
AMBER = (255, 183, 3)


def snap(v, size):
    # Small icons put every edge on a pixel boundary.
    return round(v) if size <= 48 else v


def geometry(size):
    s = size
    radius = max(2.0, s * 0.19)
    inset = 0 if s <= 24 else s * 0.03
    left, right = snap(s * 0.25, s), snap(s * 0.75, s)
    top, bottom = snap(s * 0.24, s), snap(s * 0.76, s)
    bar = snap(max(2.0, s * 0.14), s)
    diag = max(2.0, s * (0.26 if s <= 24 else 0.16))  # small sizes need a bolder diagonal
    coin_r = max(1.5, s * 0.085)
    coin = (right - coin_r * 0.2, top - coin_r * 0.2 + 0.0)
    return radius, inset, left, right, top, bottom, bar, diag, coin_r, coin


def inside_rounded(x, y, size, radius, inset):
    lo, hi = inset, size - inset
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_polygon(x, y, pts):
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def draw(size):
    radius, inset, left, right, top, bottom, bar, diag, coin_r, coin = geometry(size)
    # The Z: top bar, diagonal, bottom bar, as one outline.
    z = [
        (left, top), (right, top), (right, top + bar),
        (left + diag * 1.05, bottom - bar), (right, bottom - bar), (right, bottom),
        (left, bottom), (left, bottom - bar), (right - diag * 1.05, top + bar), (left, top + bar),
    ]
    samples = 8 if size <= 32 else 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            tile = white = amber = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    if not inside_rounded(x, y, size, radius, inset):
                        continue
                    tile += 1
                    if size >= 32 and (x - coin[0]) ** 2 + (y - coin[1]) ** 2 <= coin_r ** 2:
                        amber += 1
                    elif inside_polygon(x, y, z):
                        white += 1
            n = samples * samples
            t = py / max(1, size - 1)
            base = [TEAL_TOP[k] * (1 - t) + TEAL_BOTTOM[k] * t for k in range(3)]
            if tile == 0:
                row += bytes(4)
                continue
            color = [
                (base[k] * (tile - white - amber) + WHITE[k] * white + AMBER[k] * amber) / tile
                for k in range(3)
            ]
            row += bytes([round(c) for c in color] + [round(255 * tile / n)])
        rows.append(bytes(row))
    return rows


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + r for r in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        dim = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(d for _, d in images)


def main():
    images = [(s, png(s, s, draw(s))) for s in SIZES]
    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        gap = 16
        width = sum(SIZES) + gap * (len(SIZES) + 1)
        height = 256 + 2 * gap
        canvas = [bytearray(b"\xf0\xf0\xf0\xff" * width) for _ in range(height)]
        x = gap
        for s in SIZES:
            for py, r in enumerate(draw(s)):
                for px in range(s):
                    a = r[px * 4 + 3] / 255
                    for k in range(3):
                        dst = canvas[gap + py]
                        i = (x + px) * 4 + k
                        dst[i] = round(r[px * 4 + k] * a + dst[i] * (1 - a))
            x += s + gap
        Path(sys.argv[2]).write_bytes(png(width, height, [bytes(r) for r in canvas]))
        return
    out = Path(__file__).resolve().parent.parent / "icons"
    if len(sys.argv) == 3 and sys.argv[1] == "--out":
        out = Path(sys.argv[2])
    out.mkdir(exist_ok=True)
    for s, data in images:
        (out / f"zolva-{s}.png").write_bytes(data)
    (out / "zolva.ico").write_bytes(ico(images))


if __name__ == "__main__":
    main()
