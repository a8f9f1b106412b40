#!/usr/bin/env python3
"""Makes the textures a RainEffect level object precaches, from the same
arithmetic as the rain and snow drops of make_effect_textures.py:

- data/common/textures/drop.tga: the rain streak, 16 x 64, 32-bit Targa;
- data/common/textures/src/snow.png and, made from it with
  `tessavoor-tool maketex`, data/common/textures/snow.tex: the flake, 16 x 16.

usage: make_rain_effect_textures.py TOOL   (the tessavoor-tool binary)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_effect_textures import TEXTURES, rain_drop, snow_flake, write_tga  # noqa: E402
from make_sample_images import image, write_png  # noqa: E402


def main():
    tool = os.path.abspath(sys.argv[1])
    write_tga(os.path.join(TEXTURES, "drop.tga"), 16, 64, image(16, 64, rain_drop))
    src = os.path.join(TEXTURES, "src")
    os.makedirs(src, exist_ok=True)
    png = os.path.join(src, "snow.png")
    write_png(png, 16, 16, image(16, 16, snow_flake))
    subprocess.run([tool, "maketex", png, os.path.join(TEXTURES, "snow.tex"), "--kind", "2", "--format", "3"],
                   check=True, stdout=subprocess.DEVNULL, cwd=os.path.dirname(os.path.dirname(TEXTURES)))
    print("rain effect textures: drop.tga, snow.tex")


if __name__ == "__main__":
    main()
