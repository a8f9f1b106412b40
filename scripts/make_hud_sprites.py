#!/usr/bin/env python3
"""Draws the player's HUD pictures and makes them with tessavoor-tool makesprite.

The pictures are white or light grey on clear (the HUD tints them), under
screens/game/status/ (the folder "STATUSSCREEN:" names):

  powerbarbackground.spr  24 x 64  the health bar's well: a 1-pixel rim around the bar's
                                   16 x 60 place at the top left (left clear: the HUD draws the
                                   bar under it), a soft shadow right and below
  powerbar.spr            16 x 60  the health bar: solid, its long edges a little darker
  visibilitymeter.spr     20 x 30  the visibility meter's case: a rim round the bar's 8 x 26
                                   place at x 7 (left clear) and four scale ticks on its left
  visibilitybar.spr        8 x 26  the visibility bar: solid
  visibilityalert.spr     20 x 10  the spotted sign: an open eye with its pupil
  stance_standing.spr     24 x 24  a figure standing upright
  stance_running.spr      24 x 24  a figure in stride, leaning forward
  stance_crouching.spr    24 x 24  a figure on one knee
  stance_lying.spr        24 x 24  a figure lying flat
  stance_flying.spr       24 x 24  a figure with arms spread, legs trailing
  action_throwaway.spr    32 x 32  the throw-away sign: a ring with an arrow leaving it

Each is drawn into screens/game/status/src/NAME.png and made with
makesprite --kind 7 --format 3.

Run from the repository: scripts/make_hud_sprites.py [--tool build/bin/tessavoor-tool]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_maker import draw_and_make, tool_from_arguments  # noqa: E402

FOLDER = os.path.join("screens", "game", "status")

CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)


def grey(level, alpha=255):
    return (level, level, level, alpha)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def figure(head, strokes, width=2.2):
    """A figure: a head disc (x, y, r) and limbs as thick strokes of points."""
    def fn(x, y):
        px, py = x + 0.5, y + 0.5
        if math.hypot(px - head[0], py - head[1]) <= head[2]:
            return WHITE
        for points in strokes:
            for (ax, ay), (bx, by) in zip(points, points[1:]):
                if segment_distance(px, py, ax, ay, bx, by) <= width / 2:
                    return WHITE
        return CLEAR
    return fn


def power_background(x, y):
    # The bar's place is 16 x 60 at the top left; a 1-pixel rim round it, the shadow beyond.
    if x < 16 and y < 60:
        return CLEAR
    if x <= 16 and y <= 60:
        return WHITE
    if x < 22 and y < 64:
        return grey(0, 80)
    return CLEAR


def power_bar(x, y):
    return grey(200) if x in (0, 15) else WHITE


def meter(x, y):
    # The bar's place is 8 x 26 at (7, 2); the rim one pixel round it.
    if 6 <= x <= 15 and 1 <= y <= 28:
        if x in (6, 15) or y in (1, 28):
            return WHITE
        return CLEAR
    if x <= 3 and y in (2, 10, 19, 27):
        return WHITE
    return CLEAR


def bar(x, y):
    return WHITE


def eye(x, y):
    px, py = x + 0.5 - 10.0, y + 0.5 - 5.0
    # Two arcs meeting at the corners, the pupil in the middle.
    lid = 4.6 * (1.0 - (px / 10.0) ** 2)
    if math.hypot(px, py) <= 2.2:
        return WHITE
    if abs(abs(py) - lid) <= 0.8 and abs(px) < 10.0:
        return WHITE
    return CLEAR


def throwaway(x, y):
    px, py = x + 0.5 - 14.0, y + 0.5 - 18.0
    r = math.hypot(px, py)
    # A ring, and an arrow from its middle up and to the right, out of it.
    if abs(r - 10.0) <= 1.3 and not (px > 2 and py < -2):
        return WHITE
    if segment_distance(x + 0.5, y + 0.5, 14, 18, 28, 4) <= 1.4:
        return WHITE
    if segment_distance(x + 0.5, y + 0.5, 28, 4, 20, 4) <= 1.4 or segment_distance(x + 0.5, y + 0.5, 28, 4, 28, 12) <= 1.4:
        return WHITE
    return CLEAR


SPRITES = (
    ("powerbarbackground", 24, 64, power_background),
    ("powerbar", 16, 60, power_bar),
    ("visibilitymeter", 20, 30, meter),
    ("visibilitybar", 8, 26, bar),
    ("visibilityalert", 20, 10, eye),
    ("stance_standing", 24, 24,
     figure((12, 3.5, 2.6), [[(12, 6), (12, 14)], [(12, 14), (10, 23)], [(12, 14), (14, 23)],
                              [(12, 8), (8, 13)], [(12, 8), (16, 13)]])),
    ("stance_running", 24, 24,
     figure((14, 3.5, 2.6), [[(13, 6), (11, 13)], [(11, 13), (6, 17), (4, 22)], [(11, 13), (16, 18), (15, 23)],
                              [(13, 8), (9, 11)], [(13, 8), (18, 10)]])),
    ("stance_crouching", 24, 24,
     figure((11, 7.5, 2.6), [[(11, 10), (10, 16)], [(10, 16), (16, 17), (16, 23)], [(10, 16), (7, 22), (4, 23)],
                              [(11, 12), (16, 14)]])),
    ("stance_lying", 24, 24,
     figure((4, 17.5, 2.6), [[(7, 19), (16, 20)], [(16, 20), (23, 20)], [(16, 20), (22, 22)],
                              [(8, 19), (4, 22)]])),
    ("stance_flying", 24, 24,
     figure((12, 4.5, 2.6), [[(12, 7), (12, 15)], [(3, 8), (12, 9), (21, 8)], [(12, 15), (9, 23)],
                              [(12, 15), (15, 23)]])),
    ("action_throwaway", 32, 32, throwaway),
)


def main():
    draw_and_make(tool_from_arguments(__doc__), FOLDER, SPRITES)


if __name__ == "__main__":
    main()
