#!/usr/bin/env python3
"""Draws the scope overlays' sprites and makes them with tessavoor-tool makesprite.

  common/sprites/snipersight.spr  the top-left quarter of the scope mask: near black outside a round
                                  opening of radius 0.41 x screen height around the screen centre
                                  (the quarter's bottom-right corner), with a two-pixel soft rim;
                                  drawn at 640 x 480 into (-s, -s)..(320, 240), s = 640 / 128
                                  (128 x 96)
  common/sprites/infravision.spr  the left half of the infrared picture: a translucent green wash
                                  (64 x 96)
  common/sprites/g36range.spr     the G36 scope's range scale: a stepped black bar (32 x 32)
  common/sprites/dragunovAIM.spr  the Dragunov reticle: a chevron at the top centre over a stadia
                                  curve and side ticks, black on clear (128 x 64)
  common/sprites/g11sight.spr     one G11 sight bar: solid black, its first (left) edge the ring
                                  end, tapering to a point (64 x 8)
  common/sprites/psg1dot.spr      one PSG1 mil dot: a black disc (8 x 8)

Run from the repository: scripts/make_scope_sprites.py [--tool build/bin/tessavoor-tool]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_maker import draw_and_make, tool_from_arguments  # noqa: E402

SPRITES = os.path.join("common", "sprites")

CLEAR = (0, 0, 0, 0)
INK = (0, 0, 0, 255)
MASK = (8, 8, 8, 255)

# The mask's design display: 640 x 480, the quarter 128 x 96 drawn onto (-s, -s)..(W/2, H/2).
W, H = 640, 480
QW, QH = 128, 96
S = W / QW
OPENING = 0.41 * H


def mask(x, y):
    sx = -S + (x + 0.5) * (W / 2 + S) / QW
    sy = -S + (y + 0.5) * (H / 2 + S) / QH
    d = math.hypot(W / 2 - sx, H / 2 - sy)
    edge = (d - OPENING) / 2.0
    if edge <= 0.0:
        return CLEAR
    if edge >= 1.0:
        return MASK
    return (8, 8, 8, int(255 * edge))


def infrared(x, y):
    return (40, 255, 60, 96)


def g36(x, y):
    # Five steps falling from left to right, each a column of ink.
    step = x // 7
    height = 30 - step * 6
    return INK if x % 7 < 5 and y >= 32 - height else CLEAR


def dragunov(x, y):
    # Chevron: apex at the top centre, arms 20 px down and out.
    cx = 63.5
    dx = abs(x - cx)
    if y < 22 and abs(y - dx) <= 1.2:
        return INK
    # Stadia curve below the chevron and two side ticks.
    curve = 40 + 12 * ((x - cx) / 64.0) ** 2
    if 24 <= x <= 104 and abs(y - curve) <= 0.8:
        return INK
    if y == 30 and (x < 16 or x > 111):
        return INK
    return CLEAR


def g11(x, y):
    # Full height at the first edge, tapering to a point at the far end.
    half = 4.0 * (1.0 - x / 64.0)
    return INK if abs(y + 0.5 - 4.0) <= max(half, 0.6) else CLEAR


def dot(x, y):
    return INK if math.hypot(x + 0.5 - 4, y + 0.5 - 4) <= 3.6 else CLEAR


def main():
    draw_and_make(tool_from_arguments(__doc__), SPRITES,
                  (("snipersight", QW, QH, mask), ("infravision", 64, 96, infrared), ("g36range", 32, 32, g36),
                   ("dragunovAIM", 128, 64, dragunov), ("g11sight", 64, 8, g11), ("psg1dot", 8, 8, dot)))


if __name__ == "__main__":
    main()
