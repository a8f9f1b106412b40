#!/usr/bin/env python3
"""Makes the decal textures and effect sprites of bullet impacts and blood,
drawn here from arithmetic (soft alpha, A8R8G8B8):

  data/common/textures/hole_concrete.tex  64 x 64  a dark pocked crater with chipped rim
  data/common/textures/hole_glass.tex     64 x 64  a small hole with radial cracks
  data/common/textures/hole_blood1.tex, hole_blood2.tex
                                          64 x 64  a wall splash: a blot with runs and spatter
  data/common/textures/hole_blood3.tex, hole_blood4.tex
                                          32 x 32  a droplet spot, round and oval
  data/common/textures/burn1.tex          64 x 64  a soot scorch fading outwards
  data/common/sprites/concrete1.spr, concrete2.spr
                                          four 32 x 32 frames of a grey dust puff growing and thinning
  data/common/sprites/blood1.spr          four 32 x 32 frames of a red mist puff
  data/common/sprites/blood2.spr          one 8 x 8 frame: a dark red droplet

The PNG sources go to data/common/textures/src/ and data/common/sprites/src/.
Noise comes from a fixed seed, so the output is the same each run.

usage: make_impact_textures.py TOOL   (the tessavoor-tool binary)
Run from anywhere; the results are committed.
"""
import math
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sample_images import image, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXTURES = os.path.join(ROOT, "data", "common", "textures")
SPRITES = os.path.join(ROOT, "data", "common", "sprites")


def clamp(v):
    return max(0, min(255, int(v)))


def radius(x, y, size):
    return math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)


def noise_table(seed, n=4096):
    rng = random.Random(seed)
    return [rng.random() for _ in range(n)]


NOISE = noise_table(7)


def noise(x, y, k=0):
    return NOISE[(x * 73 + y * 151 + k * 997) % len(NOISE)]


def hole_concrete(x, y, size=64):
    r = radius(x, y, size) + (noise(x, y) - 0.5) * 0.15
    if r < 0.25:
        return (20, 18, 16, 255)                      # the bore
    if r < 0.6:
        g = 60 + 60 * (r - 0.25) / 0.35
        return (clamp(g), clamp(g * 0.95), clamp(g * 0.9), clamp(255 * (1.0 - (r - 0.25) / 0.7)))
    return (140, 135, 128, clamp(160 * max(0.0, 1.0 - (r - 0.6) / 0.4) * noise(x, y, 1)))   # chipped rim


def hole_glass(x, y, size=64):
    cx, cy = x + 0.5 - size / 2, y + 0.5 - size / 2
    r = radius(x, y, size)
    if r < 0.12:
        return (10, 10, 12, 255)
    angle = math.atan2(cy, cx)
    crack = max(0.0, 1.0 - abs(math.sin(angle * 7.0)) * 12.0) * max(0.0, 1.0 - r)
    ring = max(0.0, 1.0 - abs(r - 0.35) * 25.0) * 0.6
    a = max(crack, ring)
    return (235, 240, 245, clamp(255 * a))


def blood_splash(seed):
    rng = random.Random(seed)
    blobs = [(rng.uniform(-0.5, 0.5), rng.uniform(-0.5, 0.5), rng.uniform(0.04, 0.12)) for _ in range(14)]
    runs = [(rng.uniform(-0.3, 0.3), rng.uniform(0.3, 0.9)) for _ in range(3)]

    def fn(x, y, size=64):
        u, v = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
        a = max(0.0, 1.0 - math.hypot(u, v) / 0.45)
        for bx, by, br in blobs:
            a = max(a, 1.0 - math.hypot(u - bx, v - by) / br)
        for rx, length in runs:                       # runs downwards (v grows down the image)
            if 0 < v < length and abs(u - rx) < 0.04:
                a = max(a, 1.0 - v / length)
        a = min(1.0, a * 1.5)
        return (110, 8, 6, clamp(230 * a))
    return fn


def blood_spot(oval):
    def fn(x, y, size=32):
        u, v = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
        r = math.hypot(u / (1.6 if oval else 1.0), v)
        return (100, 6, 5, clamp(240 * max(0.0, 1.0 - r) ** 0.6))
    return fn


def burn(x, y, size=64):
    r = radius(x, y, size)
    a = max(0.0, 1.0 - r) ** 0.8 * (0.8 + 0.2 * noise(x, y, 2))
    return (18, 16, 14, clamp(235 * a))


def puff(colour, frame, frames=4, size=32):
    grow = 0.55 + 0.45 * frame / (frames - 1)
    fade = 1.0 - 0.6 * frame / (frames - 1)

    def fn(x, y):
        r = radius(x, y, size) / grow
        a = max(0.0, 1.0 - r) ** 1.5 * fade * (0.85 + 0.15 * noise(x, y, frame))
        return (colour[0], colour[1], colour[2], clamp(255 * a))
    return fn


def droplet(x, y, size=8):
    r = radius(x, y, size)
    return (90, 5, 4, clamp(255 * max(0.0, 1.0 - r) ** 0.5))


def run(tool, *args):
    subprocess.run([tool] + list(args), check=True, stdout=subprocess.DEVNULL, cwd=os.path.join(ROOT, "data"),
                   env=dict(os.environ, ALSOFT_DRIVERS="null"))


def main():
    tool = os.path.abspath(sys.argv[1])
    src = os.path.join(TEXTURES, "src")
    os.makedirs(src, exist_ok=True)
    textures = (("hole_concrete", 64, hole_concrete), ("hole_glass", 64, hole_glass),
                ("hole_blood1", 64, blood_splash(11)), ("hole_blood2", 64, blood_splash(12)),
                ("hole_blood3", 32, blood_spot(False)), ("hole_blood4", 32, blood_spot(True)),
                ("burn1", 64, burn))
    for name, size, fn in textures:
        png = os.path.join(src, name + ".png")
        write_png(png, size, size, image(size, size, lambda x, y, fn=fn, size=size: fn(x, y, size)))
        run(tool, "maketex", png, os.path.join(TEXTURES, name + ".tex"), "--kind", "2", "--format", "3")
    sprite_src = os.path.join(SPRITES, "src")
    os.makedirs(sprite_src, exist_ok=True)
    sprites = (("concrete1", (150, 145, 135)), ("concrete2", (120, 115, 108)), ("blood1", (120, 10, 8)))
    for name, colour in sprites:
        frames = []
        for f in range(4):
            png = os.path.join(sprite_src, "%s_%d.png" % (name, f))
            write_png(png, 32, 32, image(32, 32, puff(colour, f)))
            frames.append(png)
        run(tool, "makesprite", os.path.join(SPRITES, name + ".spr"), *frames, "--kind", "7", "--format", "3")
    png = os.path.join(sprite_src, "blood2.png")
    write_png(png, 8, 8, image(8, 8, droplet))
    run(tool, "makesprite", os.path.join(SPRITES, "blood2.spr"), png, "--kind", "7", "--format", "3")
    print("impact textures: %d decals, %d sprites" % (len(textures), len(sprites) + 1))


if __name__ == "__main__":
    main()
