#!/usr/bin/env python3
"""Draws the binocular mask and makes it with tessavoor-tool makesprite.

  common/sprites/binoculars.spr  the left half of the binoculars' mask (128 x 256, one frame,
                                 A8R8G8B8): opaque black with a round transparent opening,
                                 a soft rim one texel wide and a thin dark-grey ring around it

The overlay draws the frame over the left half of the screen, from one sprite pixel
(s = screen width / 128) left of and above the screen to its middle column and one sprite
pixel below it, and mirrored over the right half. The opening is laid out for a 640 x 480
screen (s = 5): a circle of radius 157 pixels around (198, 240), so that the two eyepieces
overlap in the middle of the screen, where the view is open from about y = 141 to 339.

Run from the repository: scripts/make_binocular_sprites.py [--tool build/bin/tessavoor-tool]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_maker import draw_and_make, tool_from_arguments  # noqa: E402

SPRITES = os.path.join("common", "sprites")
WIDTH, HEIGHT = 128, 256

# The layout screen: 640 x 480, one sprite pixel s = 640 / 128 = 5 screen pixels.
SCREEN_W, SCREEN_H = 640.0, 480.0
S = SCREEN_W / WIDTH
CENTRE_X, CENTRE_Y, RADIUS = 198.0, 240.0, 157.0
RING = 3.0  # the dark ring's width in screen pixels, outside the opening


def binoculars(i, j):
    """Texel (i, j) as the layout screen shows it: its centre mapped onto the quad
    (-s, -s) .. (W/2, H + s), then inside, on the rim or outside the opening."""
    x = -S + (i + 0.5) / WIDTH * (SCREEN_W / 2 + S)
    y = -S + (j + 0.5) / HEIGHT * (SCREEN_H + 2 * S)
    d = math.hypot(x - CENTRE_X, y - CENTRE_Y) - RADIUS
    if d < -1.5:
        return (0, 0, 0, 0)
    if d < 1.5:
        return (0, 0, 0, int(255 * (d + 1.5) / 3.0))
    if d < 1.5 + RING:
        return (24, 24, 24, 255)
    return (0, 0, 0, 255)


def main():
    draw_and_make(tool_from_arguments(__doc__), SPRITES, (("binoculars", WIDTH, HEIGHT, binoculars),))


if __name__ == "__main__":
    main()
