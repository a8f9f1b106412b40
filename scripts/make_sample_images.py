#!/usr/bin/env python3
"""Writes the small source images of the sample textures (PNG, BMP and
Targa, made here from arithmetic) into a folder, by default
data/common/textures/src. The textures themselves are made from them with
tessavoor-tool maketex and makesprite (see data/README.txt)."""
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, top row first."""
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_bmp(path, width, height, pixels):
    """24-bit, bottom row first, rows padded to 4 bytes."""
    row_bytes = (width * 3 + 3) & ~3
    body = b""
    for row in reversed(pixels):
        line = bytes(c for (r, g, b, a) in row for c in (b, g, r))
        body += line + b"\0" * (row_bytes - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def write_tga_rle(path, width, height, pixels):
    """32-bit run-length encoded, top-left origin; runs cross row ends."""
    flat = [p for row in pixels for p in row]
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 32, 0x28))
    i = 0
    while i < len(flat):
        run = 1
        while i + run < len(flat) and run < 128 and flat[i + run] == flat[i]:
            run += 1
        if run > 1:
            r, g, b, a = flat[i]
            out += bytes([0x80 | (run - 1), b, g, r, a])
            i += run
        else:
            start = i
            while i < len(flat) and i - start < 128 and (i + 1 >= len(flat) or flat[i + 1] != flat[i]):
                i += 1
            if i == start:
                i += 1
            out.append(i - start - 1)
            for r, g, b, a in flat[start:i]:
                out += bytes([b, g, r, a])
    with open(path, "wb") as f:
        f.write(out)


def image(width, height, fn):
    return [[fn(x, y) for x in range(width)] for y in range(height)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join("data", "common", "textures", "src")
    os.makedirs(folder, exist_ok=True)

    def checker(x, y):
        on = ((x // 8) + (y // 8)) % 2
        return (200, 60 + 2 * x, 40 + 3 * y, 255) if on else (30, 30 + x, 120 + y, 255)

    write_png(os.path.join(folder, "checker.png"), 64, 64, image(64, 64, checker))

    def stone(x, y):
        v = 100 + int(40 * math.sin(x * 0.4) * math.cos(y * 0.3))
        return (v, v - 10, v - 25, 255)

    write_bmp(os.path.join(folder, "stone.bmp"), 64, 64, image(64, 64, stone))

    def glow(x, y):
        d = math.hypot(x - 15.5, y - 15.5) / 16.0
        a = max(0, min(255, int(255 * (1.0 - d))))
        return (255, 230, 160, a)

    write_tga_rle(os.path.join(folder, "glowsprite.tga"), 32, 32, image(32, 32, glow))

    def shadow_blob(x, y):
        # A ground shadow: dark, opaque at the centre, fading out to the rim.
        d = math.hypot(x - 15.5, y - 15.5) / 16.0
        return (24, 24, 24, max(0, min(255, int(255 * (1.0 - d * d)))))

    write_png(os.path.join(folder, "shadowblob.png"), 32, 32, image(32, 32, shadow_blob))

    def infrared(x, y):
        # A heat ramp along u: black, red, yellow, white (the infrared view
        # looks it up by the camera-space normal, mirrored past the end).
        t = x / 63.0
        return (min(255, int(765 * t)), max(0, min(255, int(765 * t) - 255)), max(0, int(765 * t) - 510), 255)

    write_png(os.path.join(folder, "infra_scale2.png"), 64, 4, image(64, 4, infrared))

    def cutout(x, y):
        inside = abs(x - 15.5) + abs(y - 15.5) < 14
        return (40, 200, 90, 255) if inside else (0, 0, 0, 0)

    write_png(os.path.join(folder, "cutout.png"), 32, 32, image(32, 32, cutout))

    bands_colours = [(230, 40, 40), (240, 200, 40), (40, 170, 60), (40, 90, 220)]

    def bands(x, y):
        if (x + y) % 16 == 0:
            return (0, 0, 0, 0)
        r, g, b = bands_colours[(y // 8) % 4]
        return (r, g, b, 255)

    write_png(os.path.join(folder, "bands.png"), 32, 32, image(32, 32, bands))

    for i, (r, g, b) in enumerate([(220, 50, 50), (50, 200, 60), (60, 90, 230)]):
        def icon(x, y, r=r, g=g, b=b, i=i):
            inside = math.hypot(x - 7.5, y - 7.5) < 6 + i * 0.5
            return (r, g, b, 255) if inside else (0, 0, 0, 0)

        write_png(os.path.join(folder, "icon%d.png" % i), 16, 16, image(16, 16, icon))

    tiles = [
        lambda x, y: (90, 140, 60, 255),
        lambda x, y: (120, 90, 50, 255) if (x * y) % 7 else (0, 0, 0, 0),
        lambda x, y: (60, 120, 220, 96 + 8 * (x % 8)),
    ]
    for i, fn in enumerate(tiles):
        write_png(os.path.join(folder, "tile%d.png" % i), 16, 16, image(16, 16, fn))


if __name__ == "__main__":
    main()
