#!/usr/bin/env python3
"""Draws the explosions' sprites and makes them with tessavoor-tool makesprite.

  common/sprites/smoke2.spr    a blast's smoke puff: a soft grey cloud, densest in the middle,
                               its rim broken by a few lumps (64 x 64, one frame)
  common/sprites/smoke1.spr    a thin light puff for trails and flash clouds: paler and more
                               transparent than smoke2, its edge fading out softly (64 x 64)
  common/sprites/fireball.spr  a fireball in four frames as it burns out: a white-yellow core
                               in orange flame shrinking into dark red (64 x 64)

Run from the repository: scripts/make_blast_sprites.py [--tool build/bin/tessavoor-tool]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_maker import draw, draw_and_make, make_sprite, tool_from_arguments  # noqa: E402

SPRITES = os.path.join("common", "sprites")
SIZE = 64


def lumps(x, y):
    """A fixed, gently lumpy rim: the radius varies with the angle by three slow waves."""
    a = math.atan2(y - SIZE / 2 + 0.5, x - SIZE / 2 + 0.5)
    return 1.0 + 0.08 * math.sin(3 * a) + 0.05 * math.sin(5 * a + 1.3) + 0.03 * math.sin(9 * a + 0.4)


def smoke(x, y):
    r = math.hypot(x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5) / (SIZE / 2 * 0.95 * lumps(x, y))
    alpha = max(0.0, 1.0 - r) ** 1.6
    grey = int(150 - 30 * r)
    return (grey, grey, grey, int(255 * min(1.0, alpha * 1.2)))


def thin_smoke(x, y):
    """A light, thin puff: pale grey, at most two-thirds opaque, fading out over its whole radius."""
    r = math.hypot(x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5) / (SIZE / 2 * 0.95 * lumps(x, y))
    alpha = max(0.0, 1.0 - r) ** 2.2
    grey = int(200 - 25 * r)
    return (grey, grey, grey, int(170 * alpha))


def fireball(frame):
    """Frame 0 the flash, frame 3 the last embers: the core shrinks and the flame darkens."""
    core = 0.45 - 0.1 * frame
    heat = 1.0 - 0.25 * frame

    def pixel(x, y):
        r = math.hypot(x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5) / (SIZE / 2 * 0.95 * lumps(x, y))
        if r >= 1.0:
            return (0, 0, 0, 0)
        t = max(0.0, (r - core) / (1.0 - core)) if r > core else 0.0
        red = 255
        green = int((240 - 170 * t) * heat)
        blue = int((160 * (1 - t) ** 3) * heat)
        alpha = int(255 * (1.0 - t ** 2) * (0.6 + 0.4 * heat))
        return (red, max(0, green), max(0, blue), alpha)
    return pixel


def main():
    tool = tool_from_arguments(__doc__)
    draw_and_make(tool, SPRITES, (("smoke2", SIZE, SIZE, smoke), ("smoke1", SIZE, SIZE, thin_smoke)))
    frames = [draw(SPRITES, "fireball_%d" % k, SIZE, SIZE, fireball(k)) for k in range(4)]
    make_sprite(tool, SPRITES, "fireball", frames)


if __name__ == "__main__":
    main()
