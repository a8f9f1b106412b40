#!/usr/bin/env python3
"""Makes the sky textures of the sample terrain level.

  common/textures/src/sun.png           a 32 x 32 sun disc with a soft glow
  common/textures/sun.tex               its texture (format 3), the directional
                                        light's default Sun/Moon Texture
  levels/terrain/textures/src/clouds.png
                                        64 x 64 tiling clouds (sums of whole
                                        sine periods, so that the edges meet)
  levels/terrain/textures/clouds.tex    its texture (format 3), the FlatSky
                                        layer's "Texture File Name"

The textures are made with `tessavoor-tool maketex`.

Usage: scripts/make_sky_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sample_images import image, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")


def sun(x, y):
    d = math.hypot(x - 15.5, y - 15.5) / 16.0
    if d < 0.45:
        return (255, 250, 230, 255)
    glow = max(0.0, 1.0 - (d - 0.45) / 0.55)
    v = int(255 * glow * glow)
    return (v, int(v * 0.9), int(v * 0.6), v)


def clouds(x, y):
    t = 2.0 * math.pi / 64.0
    v = (math.sin(x * t * 2) * math.cos(y * t * 3) + 0.5 * math.sin((x + 2 * y) * t * 4)
         + 0.25 * math.cos((3 * x - y) * t * 5))
    c = max(0, min(255, int(150 + 70 * v)))
    return (c, c, min(255, c + 10), 255)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    tool = os.path.abspath(parser.parse_args().tool)
    if not os.path.exists(tool):
        sys.exit("make_sky_sample: no tessavoor-tool at %s" % tool)
    made = [("common/textures", "sun", 32, sun), ("levels/terrain/textures", "clouds", 64, clouds)]
    for folder, name, size, fn in made:
        src = os.path.join(folder, "src", name + ".png")
        os.makedirs(os.path.join(DATA, folder, "src"), exist_ok=True)
        write_png(os.path.join(DATA, src), size, size, image(size, size, fn))
        out = os.path.join(folder, name + ".tex")
        subprocess.run([tool, "maketex", src, out, "--kind", "2", "--format", "3"], cwd=DATA, check=True,
                       stdout=subprocess.DEVNULL)
        print("wrote", os.path.join("data", out))


if __name__ == "__main__":
    main()
