#!/usr/bin/env python3
"""Builds the camera-filter and lens-flare textures of the sample data, made
here from arithmetic:

- data/common/textures/linefilter1.tga ... linefilter4.tga: the computer
  filter's 16 x 16 scan-line tiles (1 and 2 on alternate frames, one row
  apart; 3 and 4 the same with glitch specks). The filter multiplies the
  picture by twice the texel, so grey 128 leaves it as it is;
- data/common/textures/src/lens00.png ... lens09.png and, made from them with
  `tessavoor-tool maketex`, data/common/textures/lens00.tex ... lens09.tex: the
  ten lens-flare elements. Each image is one quarter of its element, the
  element's centre in the top-left corner (flare items draw it four times,
  mirrored about their point);
- data/common/textures/src/raindrop.png, snowflake.png and their .tex: the
  drop textures of rain and snow. A rain quad is 3 wide by 10 high, so the
  streak is a thin soft line down its middle, transparent beside it and
  fading out at both ends; a flake is a soft round spot. Drawn without them
  a quad is a solid block of the drop colour;
- data/common/textures/src/muzzle_front.png, muzzle_side.png and their .tex:
  the guns' muzzle flash, drawn added to the picture (black adds nothing).
  The front view (64 x 64) is a white-hot core in a yellow-orange star of
  four long and four short points; the side view (32 x 64) is the flame along
  the barrel, its v running from 1/8 behind the muzzle (v 0) to the flame's
  tip (v 1): hottest at the muzzle, widest a third of the way out, thinning
  to nothing at the tip;
- data/common/textures/src/tracer.png and tracer.tex: the tracer round's glow
  (8 x 64), added to the picture: a white-hot line down the middle of the beam
  (u across it), yellow-orange at its edges, brightest at the round (v 0) and
  fading along the trail to nothing at v 1.

usage: make_effect_textures.py TOOL   (the tessavoor-tool binary)
"""
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sample_images import image, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXTURES = os.path.join(ROOT, "data", "common", "textures")
LENS_SIZE = 64


def write_tga(path, width, height, pixels):
    """32-bit uncompressed, top-left origin; pixels: rows of (r, g, b, a)."""
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28))
    for row in pixels:
        for r, g, b, a in row:
            out += bytes([b, g, r, a])
    with open(path, "wb") as f:
        f.write(out)


def line_tile(shift, glitch):
    """Two bright rows and two dark ones, `shift` rows down; glitch specks."""
    def texel(x, y):
        v = 150 if ((y + shift) // 2) % 2 == 0 else 100
        if glitch and (x * 7 + y * 13 + shift * 5) % 11 == 0:
            v = 40 + (x * 29 + y * 17) % 200
        return (v, v, v, 255)
    return image(16, 16, texel)


def clamp(v):
    return max(0, min(255, int(v)))


def lens_element(n):
    """Element n of the flare: glows, discs, rings, rays and a halo."""
    colours = [(255, 240, 200), (255, 200, 120), (120, 200, 255), (255, 140, 80), (180, 255, 160),
               (200, 160, 255), (255, 255, 255), (255, 120, 160), (140, 180, 255), (255, 220, 120)]
    red, green, blue = colours[n]

    def texel(x, y):
        # The distance from the element's centre, 1.0 at the image's far edges.
        r = math.hypot(x + 0.5, y + 0.5) / LENS_SIZE
        angle = math.atan2(y + 0.5, x + 0.5)
        if n == 0:      # soft glow
            v = max(0.0, 1.0 - r) ** 2
        elif n == 1:    # hard disc with a soft rim
            v = 1.0 if r < 0.6 else max(0.0, 1.0 - (r - 0.6) * 5)
        elif n == 2:    # wide ring
            v = max(0.0, 1.0 - abs(r - 0.7) * 6)
        elif n == 3:    # thin ring
            v = max(0.0, 1.0 - abs(r - 0.85) * 20)
        elif n == 4:    # star rays
            v = max(0.0, 1.0 - r) * abs(math.cos(angle * 4)) ** 8
        elif n == 5:    # hexagon
            hexagon = max(abs(math.cos(angle - k * math.pi / 3)) for k in range(3)) * r
            v = 0.6 if hexagon < 0.7 else max(0.0, 0.6 - (hexagon - 0.7) * 6)
        elif n == 6:    # small bright core
            v = max(0.0, 1.0 - r * 3) ** 2
        elif n == 7:    # disc with a dark centre
            v = min(1.0, r * 2) * max(0.0, 1.0 - r)
        elif n == 8:    # halo
            v = math.exp(-((r - 0.5) ** 2) * 40) * 0.8
        else:           # rays and glow
            v = max(0.0, 1.0 - r) ** 3 + 0.5 * max(0.0, 1.0 - r) * abs(math.cos(angle * 6)) ** 16
        v = min(1.0, v)
        return (clamp(red * v), clamp(green * v), clamp(blue * v), clamp(255 * v))
    return image(LENS_SIZE, LENS_SIZE, texel)


def rain_drop(x, y, width=16, height=64):
    """A streak: a line about a sixth of the quad wide, faded at both ends."""
    across = abs((x + 0.5) / width - 0.5) * 2.0          # 0 in the middle, 1 at the sides
    along = abs((y + 0.5) / height - 0.5) * 2.0
    v = max(0.0, 1.0 - across * 6.0) * max(0.0, 1.0 - along ** 2)
    return (255, 255, 255, clamp(255 * v))


def snow_flake(x, y, size=16):
    r = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)
    v = max(0.0, 1.0 - r) ** 0.5
    return (255, 255, 255, clamp(255 * v))


def _flame_colour(v):
    """White through yellow to orange as the heat v (0 to 1) falls; black at 0."""
    v = max(0.0, min(1.0, v))
    return (clamp(255 * min(1.0, v * 1.6)), clamp(255 * min(1.0, v * 1.1) ** 1.3), clamp(255 * v ** 2.5),
            clamp(255 * v))


def muzzle_front(x, y, size=64):
    """The flash seen down the barrel: a core and eight points, every other one long."""
    dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
    r = math.hypot(dx, dy)
    a = math.atan2(dy, dx)
    spikes = 0.35 + 0.65 * abs(math.cos(2 * a)) ** 6 + 0.3 * abs(math.cos(2 * a + math.pi / 2)) ** 8
    reach = 0.25 + 0.7 * spikes
    v = max(0.0, 1.0 - r / reach) ** 1.5 + max(0.0, 1.0 - r / 0.22)
    return _flame_colour(v)


def muzzle_side(x, y, width=32, height=64):
    """The flash seen from the side: the flame from the muzzle (v 1/8) to its tip (v 1)."""
    u = abs((x + 0.5) / width - 0.5) * 2.0
    v = (y + 0.5) / height
    muzzle = 0.125
    if v < muzzle:
        along, half = 1.0 - (muzzle - v) / muzzle, 0.15 * (1.0 - (muzzle - v) / muzzle)
    else:
        t = (v - muzzle) / (1.0 - muzzle)
        along = (1.0 - t) ** 1.2
        half = 0.15 + 0.85 * math.sin(math.pi * min(1.0, t * 1.5)) * (1.0 - t) ** 0.5
    v = along * max(0.0, 1.0 - u / max(half, 1e-3)) if half > 0 else 0.0
    return _flame_colour(v * 1.2)


def tracer(x, y, width=8, height=64):
    """The tracer's beam: hot in the middle of u, fading along v."""
    across = abs((x + 0.5) / width - 0.5) * 2.0
    along = (y + 0.5) / height
    return _flame_colour(max(0.0, 1.0 - across ** 2) * (1.0 - along) ** 1.5 * 1.3)


def main():
    tool = os.path.abspath(sys.argv[1])
    tiles = [(0, False), (1, False), (0, True), (1, True)]
    for i, (shift, glitch) in enumerate(tiles):
        write_tga(os.path.join(TEXTURES, "linefilter%d.tga" % (i + 1)), 16, 16, line_tile(shift, glitch))
    src = os.path.join(TEXTURES, "src")
    os.makedirs(src, exist_ok=True)
    for n in range(10):
        png = os.path.join(src, "lens%02d.png" % n)
        write_png(png, LENS_SIZE, LENS_SIZE, lens_element(n))
        subprocess.run([tool, "maketex", png, os.path.join(TEXTURES, "lens%02d.tex" % n), "--kind", "2",
                        "--format", "3"], check=True, stdout=subprocess.DEVNULL)
    for name, w, h, fn in (("raindrop", 16, 64, rain_drop), ("snowflake", 16, 16, snow_flake),
                           ("muzzle_front", 64, 64, muzzle_front), ("muzzle_side", 32, 64, muzzle_side),
                           ("tracer", 8, 64, tracer)):
        png = os.path.join(src, name + ".png")
        write_png(png, w, h, image(w, h, fn))
        subprocess.run([tool, "maketex", png, os.path.join(TEXTURES, name + ".tex"), "--kind", "2",
                        "--format", "3"], check=True, stdout=subprocess.DEVNULL)
    print("effect textures: 4 line-filter tiles, 10 lens-flare elements, rain and snow drops, muzzle flashes, tracer")


if __name__ == "__main__":
    main()
