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
  cross.spr               16 x 16  a thin cross, the aiming mark
  iska.spr, note.spr, ammo.spr, weapon.spr
                          32 x 32  the info pictures: a data disk, a sheet of notes, three
                                   cartridges, a rifle's outline
  action_searchcab.spr .. a_drag.spr
                          32 x 32  the other twenty action signs, outlines of what the action
                                   works on (a cabinet, a screen, a lock and pick, a door, a
                                   fence, a ladder, a cut wire, a charge, a wheel, ...)

Each is drawn into screens/game/status/src/NAME.png and made with
makesprite --kind 7 --format 3; then every sprite is packed into
screens/game/status/status.res (members LOCAL:screens/game/status/NAME.spr),
the archive the status screen loads.

Run from the repository: scripts/make_hud_sprites.py [--tool build/bin/tessavoor-tool]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_maker import draw_and_make, run, tool_from_arguments  # noqa: E402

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


def strokes(lines, width=2.0, boxes=(), rings=()):
    """An outline picture: thick segments (polylines), filled boxes (x0, y0, x1, y1)
    and rings (cx, cy, r)."""
    def fn(x, y):
        px, py = x + 0.5, y + 0.5
        for x0, y0, x1, y1 in boxes:
            if x0 <= px <= x1 and y0 <= py <= y1:
                return WHITE
        for cx, cy, r in rings:
            if abs(math.hypot(px - cx, py - cy) - r) <= width / 2:
                return WHITE
        for points in lines:
            for (ax, ay), (bx, by) in zip(points, points[1:]):
                if segment_distance(px, py, ax, ay, bx, by) <= width / 2:
                    return WHITE
        return CLEAR
    return fn


def frame(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]


INFO_AND_ACTIONS = (
    ("cross", 16, 16, strokes([[(8, 1), (8, 6)], [(8, 10), (8, 15)], [(1, 8), (6, 8)], [(10, 8), (15, 8)]], 1.4)),
    ("iska", 32, 32, strokes([frame(5, 5, 27, 27), [(10, 5), (10, 13), (22, 13), (22, 5)]], rings=((16, 21, 3),))),
    ("note", 32, 32, strokes([frame(7, 3, 25, 29), [(10, 9), (22, 9)], [(10, 14), (22, 14)], [(10, 19), (22, 19)],
                              [(10, 24), (17, 24)]], 1.6)),
    ("ammo", 32, 32, strokes([[(8, 28), (8, 12), (10, 6), (12, 12), (12, 28)], [(14, 28), (14, 12), (16, 6), (18, 12), (18, 28)],
                              [(20, 28), (20, 12), (22, 6), (24, 12), (24, 28)], [(6, 28), (26, 28)]], 1.6)),
    ("weapon", 32, 32, strokes([[(2, 14), (26, 14), (30, 13)], [(2, 14), (2, 18), (10, 18), (12, 24), (15, 24), (14, 18),
                                                                 (22, 18), (22, 14)], [(17, 18), (18, 23)]], 1.8)),
    ("action_searchcab", 32, 32, strokes([frame(6, 3, 26, 29), [(6, 16), (26, 16)], [(14, 9), (18, 9)], [(14, 22), (18, 22)]])),
    ("action_comput", 32, 32, strokes([frame(4, 5, 28, 21), [(16, 21), (16, 26)], [(9, 27), (23, 27)]])),
    ("action_picklock", 32, 32, strokes([[(8, 14), (8, 10), (16, 4), (24, 10), (24, 14)], [(20, 22), (30, 30)]],
                                        boxes=((6, 14, 26, 28),))),
    ("a_gun", 32, 32, strokes([[(3, 12), (29, 12)], [(3, 12), (3, 17), (12, 17), (14, 25), (18, 25), (16, 17), (24, 17), (24, 12)]])),
    ("action_pressbutton", 32, 32, strokes([frame(4, 4, 28, 28)], rings=((16, 16, 6),))),
    ("a_door", 32, 32, strokes([frame(8, 2, 24, 30), [(20, 15), (20, 18)]])),
    ("a_fence", 32, 32, strokes([[(6, 4), (6, 30)], [(26, 4), (26, 30)], [(6, 6), (26, 28)], [(26, 6), (6, 28)],
                                 [(6, 17), (16, 6)], [(16, 28), (26, 17)]], 1.6)),
    ("a_ladder", 32, 32, strokes([[(9, 2), (9, 30)], [(23, 2), (23, 30)], [(9, 7), (23, 7)], [(9, 13), (23, 13)],
                                  [(9, 19), (23, 19)], [(9, 25), (23, 25)]])),
    ("a_wire", 32, 32, strokes([[(2, 16), (12, 16), (14, 12)], [(18, 20), (20, 16), (30, 16)], [(14, 4), (18, 28)]], 1.8)),
    ("a_c4", 32, 32, strokes([frame(5, 10, 27, 26), [(16, 10), (16, 5), (22, 2)]], boxes=((9, 14, 14, 22),))),
    ("a_sabotage", 32, 32, strokes([[(6, 26), (26, 6)], [(6, 6), (26, 26)]], 2.6, rings=((16, 16, 13),))),
    ("a_senddata", 32, 32, strokes([[(16, 28), (16, 10)], [(10, 16), (16, 10), (22, 16)]],
                                   rings=((16, 10, 7), (16, 10, 12)))),
    ("a_turnwheel", 32, 32, strokes([[(16, 4), (16, 28)], [(4, 16), (28, 16)], [(8, 8), (24, 24)], [(24, 8), (8, 24)]],
                                    rings=((16, 16, 12),))),
    ("a_reload", 32, 32, strokes([[(10, 28), (10, 8), (22, 8), (22, 28)], [(26, 4), (22, 8)]], boxes=((12, 12, 20, 27),))),
    ("a_codepad", 32, 32, strokes([frame(5, 2, 27, 30)], boxes=tuple((9 + 6 * c, 6 + 6 * r, 11 + 6 * c, 8 + 6 * r)
                                                                      for r in range(4) for c in range(3)))),
    ("a_gps", 32, 32, strokes([[(16, 30), (7, 14)], [(16, 30), (25, 14)]], rings=((16, 11, 9), (16, 11, 3)))),
    ("a_lasercutter", 32, 32, strokes([[(2, 8), (14, 8), (14, 14), (2, 14), (2, 8)], [(14, 11), (30, 11)],
                                       [(24, 16), (24, 30)], [(28, 16), (28, 30)]], 1.6)),
    ("a_audioplayback", 32, 32, strokes([[(4, 12), (10, 12), (18, 5), (18, 27), (10, 20), (4, 20), (4, 12)]],
                                        rings=((18, 16, 7), (18, 16, 12)))),
    ("a_silent", 32, 32, strokes([[(8, 30), (10, 16), (16, 12), (22, 16), (24, 30)], [(4, 4), (28, 28)]],
                                 rings=((16, 7, 4),))),
    ("a_drag", 32, 32, strokes([[(4, 24), (20, 24)], [(20, 24), (28, 16)], [(6, 10), (14, 10), (22, 18)],
                                [(12, 6), (16, 10)]], rings=((5, 19, 3),))),
)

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


ARCHIVE = os.path.join(FOLDER, "status.res")


def main():
    tool = tool_from_arguments(__doc__)
    everything = SPRITES + INFO_AND_ACTIONS
    draw_and_make(tool, FOLDER, everything)
    members = sorted(os.path.join(FOLDER, name + ".spr") for name, _, _, _ in everything)
    run(tool, "pack", "--format", "ires", ARCHIVE, *members)


if __name__ == "__main__":
    main()
