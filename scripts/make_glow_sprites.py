#!/usr/bin/env python3
"""Draws the lamp glow sprite and makes it with tessavoor-tool makesprite.

  common/sprites/alarmlight.spr  a soft white glow, brightest in the middle and fading out to
                                 its rim (32 x 32, one frame); the camera heads and alarm
                                 lights draw it tinted in their own colour

Run from the repository: scripts/make_glow_sprites.py [--tool build/bin/tessavoor-tool]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_maker import draw_and_make, tool_from_arguments  # noqa: E402

SPRITES = os.path.join("common", "sprites")
SIZE = 32


def glow(x, y):
    r = math.hypot(x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5) / (SIZE / 2)
    alpha = max(0.0, 1.0 - r) ** 1.5
    return (255, 255, 255, int(round(255 * alpha)))


def main():
    tool = tool_from_arguments(__doc__)
    draw_and_make(tool, SPRITES, [("alarmlight", SIZE, SIZE, glow)])


if __name__ == "__main__":
    main()
