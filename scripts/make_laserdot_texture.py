#!/usr/bin/env python3
"""Makes data/common/textures/laserdot.tga, the texture of a laser sight's dot:
32 x 32, 32-bit uncompressed Targa, top-left origin. The dot is drawn
additively over the surface it lies on, so black adds nothing: a small
saturated core of a 650 nm red laser (255, 40, 20) with a whitish centre,
and a soft red halo falling off to black at the edge.

usage: make_laserdot_texture.py   (no tool needed; the result is committed)
"""
import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "data", "common", "textures", "laserdot.tga")
SIZE = 32


def clamp(v):
    return max(0, min(255, int(round(v))))


def texel(x, y):
    # Distance from the centre, 1.0 at the middle of an edge.
    r = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2) / (SIZE / 2)
    core = max(0.0, 1.0 - r / 0.35)          # the spot itself
    halo = max(0.0, 1.0 - r) ** 2 * 0.45      # scattered light around it
    white = max(0.0, 1.0 - r / 0.12) * 0.6    # the overexposed centre
    red = min(1.0, core + halo + white)
    green = min(1.0, 0.16 * core + white)
    blue = min(1.0, 0.08 * core + white)
    alpha = min(1.0, core + halo)
    return (clamp(255 * red), clamp(255 * green), clamp(255 * blue), clamp(255 * alpha))


def main():
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28))
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b, a = texel(x, y)
            out += bytes([b, g, r, a])
    with open(OUT, "wb") as f:
        f.write(out)
    print("laserdot.tga: %d x %d" % (SIZE, SIZE))


if __name__ == "__main__":
    main()
