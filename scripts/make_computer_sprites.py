#!/usr/bin/env python3
"""Draws the map computer's pictures and makes the archive computer/computer.res.

The pictures are drawn here from arithmetic into computer/src/NAME.png, made
into sprites with tessavoor-tool makesprite (--kind 7 --format 3, soft alpha)
and packed with `pack --format resource` into computer/computer.res, whose
members are LOCAL:computer/NAME.spr (the names "COMPUTER:NAME.spr" reach):

  overlay.spr          256 x 256  the casing, stretched over the screen: olive grey
                                  (60, 66, 58) with a bevel, a clear window for the
                                  map from (0.1 W, 0.06 H) to (0.91 W, 0.81 H), the
                                  glow's lamp well below it
  overlay_broken.spr   256 x 256  the same casing with a cracked window edge
                                  (mission 17)
  battery.spr           64 x 16   the battery gauge's case (HQ page)
  glowsprite.spr        32 x 16   the lamp's glow: a soft green oval
  pointer.spr           16 x 16   the arrow pointer (tip at the centre)
  pointer_hand.spr      16 x 16   the grabbing hand while dragging
  arrow1..4_1..3.spr    16 x 16   left, right, up and down arrows in three
                                  states (grey, white, green)
  arrowup/arrowdown_1..3.spr  16 x 16  the scroll arrows of the log page
  plus/minus_1..3.spr   16 x 16   the zoom buttons
  sphere_1..3.spr       16 x 16   the round button of a linked objective
  objective_1/2.spr     16 x 16   an open and a ticked box
  hud_1.spr             64 x 64   the HUD radar's face: a dark disc with range rings
  hud_2.spr             64 x 64   the HUD radar's bezel: a ring with a red north mark
  compass.spr           64 x 64   a compass rose with a red needle to north (up)
  h_*.spr (20)          32 x 32   the highlight sprites: player, guard, camera,
                                  computer, cabinet, mine, the digits 0 to 9,
                                  sentry gun, two security cameras and B

It also draws common/sprites/triangle.spr and diamond.spr (32 x 32, white,
the map markers' shapes; the marker colour tints them).

Run from the repository: scripts/make_computer_sprites.py [--tool build/bin/tessavoor-tool]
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
FOLDER = "computer"

CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
CASING = (60, 66, 58, 255)
STATE_COLOURS = ((150, 150, 150, 255), (255, 255, 255, 255), (90, 255, 90, 255))

# The window of the casing, in fractions of the picture (the pointer's range lies inside it).
WINDOW = (0.10, 0.06, 0.91, 0.81)


def casing(broken):
    def fn(x, y):
        u, v = (x + 0.5) / 256.0, (y + 0.5) / 256.0
        x0, y0, x1, y1 = WINDOW
        if x0 <= u <= x1 and y0 <= v <= y1:
            if broken:
                # Cracks running in from the window's top-left corner.
                for (ax, ay, bx, by) in ((x0, y0, x0 + 0.12, y0 + 0.09), (x0 + 0.05, y0, x0 + 0.09, y0 + 0.14)):
                    if segment(u, v, ax, ay, bx, by) < 0.004:
                        return (200, 210, 200, 200)
            return CLEAR
        edge = min(abs(u - x0), abs(u - x1), abs(v - y0), abs(v - y1))
        if edge < 0.012:
            return (30, 34, 28, 255)
        # The lamp well under the screen, left of centre.
        if 0.21 <= u <= 0.33 and 0.84 <= v <= 0.94:
            return (25, 28, 22, 255)
        shade = int(12 * math.sin(u * 40.0) * 0.2)
        return (CASING[0] + shade, CASING[1] + shade, CASING[2] + shade, 255)
    return fn


def segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def triangle_points(direction, size):
    c = size / 2.0
    r = size * 0.4
    base = {"up": -90, "down": 90, "left": 180, "right": 0}[direction]
    return [(c + r * math.cos(math.radians(base + k * 120)), c + r * math.sin(math.radians(base + k * 120)))
            for k in range(3)]


def inside(px, py, points):
    sign = None
    for i in range(len(points)):
        ax, ay = points[i]
        bx, by = points[(i + 1) % len(points)]
        cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        if cross != 0:
            s = cross > 0
            if sign is None:
                sign = s
            elif s != sign:
                return False
    return True


def filled(points, colour):
    def fn(x, y):
        return colour if inside(x + 0.5, y + 0.5, points) else CLEAR
    return fn


def arrow(direction, colour):
    return filled(triangle_points(direction, 16), colour)


def plus_minus(plus, colour):
    def fn(x, y):
        px, py = x + 0.5, y + 0.5
        if abs(py - 8) < 1.5 and 3 <= px <= 13:
            return colour
        if plus and abs(px - 8) < 1.5 and 3 <= py <= 13:
            return colour
        if 7.0 <= math.hypot(px - 8, py - 8) <= 8.0:
            return colour
        return CLEAR
    return fn


def sphere(colour):
    def fn(x, y):
        d = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
        if d > 6.5:
            return CLEAR
        light = 1.0 - 0.5 * (d / 6.5)
        return (int(colour[0] * light), int(colour[1] * light), int(colour[2] * light), 255)
    return fn


def box(ticked):
    def fn(x, y):
        px, py = x + 0.5, y + 0.5
        if (2 <= px <= 14 and 2 <= py <= 14) and (px < 3.5 or px > 12.5 or py < 3.5 or py > 12.5):
            return WHITE
        if ticked and (segment(px, py, 4, 8, 7, 11) < 1.2 or segment(px, py, 7, 11, 12, 4) < 1.2):
            return (90, 255, 90, 255)
        return CLEAR
    return fn


def battery(x, y):
    px, py = x + 0.5, y + 0.5
    if 60 <= px <= 63 and 5 <= py <= 11:
        return WHITE
    if 1 <= px <= 59 and 1 <= py <= 15 and (px < 2.5 or px > 57.5 or py < 2.5 or py > 13.5):
        return WHITE
    return CLEAR


def glow(x, y):
    d = math.hypot((x + 0.5 - 16) / 16.0, (y + 0.5 - 8) / 8.0)
    if d >= 1.0:
        return CLEAR
    return (120, 255, 120, int(255 * (1.0 - d) ** 1.5))


def pointer(x, y):
    pts = [(8, 8), (8, 15.5), (10.5, 13), (13.5, 13.5)]
    if inside(x + 0.5, y + 0.5, [(8, 8), (8, 15.5), (13.5, 13.5)]):
        return WHITE
    return CLEAR if pts else CLEAR


def hand(x, y):
    px, py = x + 0.5, y + 0.5
    if math.hypot(px - 8, py - 9.5) <= 4.5:
        return WHITE
    for k in range(4):
        if abs(px - (4.5 + 2.3 * k)) <= 0.9 and 3.5 <= py <= 8:
            return WHITE
    return CLEAR


def hud_disc(x, y):
    """The radar's face: a dark disc with range rings and a cross, drawn over
    128 s pixels of the HUD, so the rim (59 s from the centre) lies at 29.5."""
    px, py = x + 0.5 - 32, y + 0.5 - 32
    d = math.hypot(px, py)
    if d > 30.5:
        return CLEAR
    if 29 <= d or abs(d - 14.75) < 0.5 or (d < 29 and (abs(px) < 0.5 or abs(py) < 0.5)):
        return (120, 170, 120, 200)
    return (10, 24, 12, 150)


def hud_bezel(x, y):
    """The turning bezel around the face (153 s pixels of the HUD): a ring
    with a red mark to the north, turned with the player's heading."""
    px, py = x + 0.5 - 32, y + 0.5 - 32
    d = math.hypot(px, py)
    if 26 <= d <= 30.5:
        if py < 0 and abs(px) <= 2.5:
            return (230, 40, 30, 255)
        return (170, 176, 168, 255)
    return CLEAR


def compass(x, y):
    px, py = x + 0.5 - 32, y + 0.5 - 32
    d = math.hypot(px, py)
    if 27 <= d <= 30:
        return (220, 220, 220, 255)
    if inside(px, py, [(-5, 0), (0, -24), (5, 0)]):
        return (255, 40, 40, 255)
    if inside(px, py, [(-5, 0), (0, 24), (5, 0)]):
        return (230, 230, 230, 255)
    if d < 26:
        return (20, 24, 20, 160)
    return CLEAR


# Seven-segment digits for h_0..h_9 inside a ring.
SEGMENTS = {0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc", 7: "abc",
            8: "abcdefg", 9: "abcdfg"}
SEGMENT_LINES = {"a": (12, 9, 20, 9), "b": (20, 9, 20, 16), "c": (20, 16, 20, 23), "d": (12, 23, 20, 23),
                 "e": (12, 16, 12, 23), "f": (12, 9, 12, 16), "g": (12, 16, 20, 16)}


def ring_with(inner):
    def fn(x, y):
        px, py = x + 0.5, y + 0.5
        d = math.hypot(px - 16, py - 16)
        if 13.5 <= d <= 15.5:
            return WHITE
        return WHITE if inner(px, py) else CLEAR
    return fn


def digit(n):
    return ring_with(lambda px, py: any(segment(px, py, *SEGMENT_LINES[s]) < 1.3 for s in SEGMENTS[n]))


def strokes(lines, width=1.4):
    return ring_with(lambda px, py: any(segment(px, py, *l) < width for l in lines))


def disc_and(lines, cx, cy, r):
    return ring_with(lambda px, py: math.hypot(px - cx, py - cy) <= r or any(segment(px, py, *l) < 1.4 for l in lines))


HILIGHTS = (
    ("h_player", disc_and([(16, 13, 16, 21), (16, 21, 13, 26), (16, 21, 19, 26), (12, 16, 20, 16)], 16, 10, 2.5)),
    ("h_guard", disc_and([(16, 13, 16, 21), (16, 21, 13, 26), (16, 21, 19, 26), (12, 16, 22, 13)], 16, 10, 2.5)),
    ("h_camera", strokes([(9, 12, 20, 12), (20, 12, 20, 19), (20, 19, 9, 19), (9, 19, 9, 12), (20, 14, 24, 11),
                          (24, 11, 24, 20), (24, 20, 20, 17)])),
    ("h_computer", strokes([(9, 10, 23, 10), (23, 10, 23, 19), (23, 19, 9, 19), (9, 19, 9, 10), (16, 19, 16, 23),
                            (11, 23, 21, 23)])),
    ("h_cabinet", strokes([(11, 8, 21, 8), (21, 8, 21, 24), (21, 24, 11, 24), (11, 24, 11, 8), (11, 16, 21, 16)])),
    ("h_mine", disc_and([(16, 7, 16, 11), (16, 21, 16, 25), (7, 16, 11, 16), (21, 16, 25, 16)], 16, 16, 5)),
) + tuple(("h_%d" % n, digit(n)) for n in range(10)) + (
    ("h_sentrygun", strokes([(10, 22, 22, 22), (16, 22, 16, 15), (12, 15, 20, 15), (20, 15, 25, 12)])),
    ("h_scamera1", strokes([(9, 13, 20, 13), (20, 13, 20, 19), (20, 19, 9, 19), (9, 19, 9, 13), (14, 19, 14, 24)])),
    ("h_scamera2", strokes([(12, 13, 23, 13), (23, 13, 23, 19), (23, 19, 12, 19), (12, 19, 12, 13), (18, 19, 18, 24)])),
    ("h_b", strokes([(12, 9, 12, 23), (12, 9, 18, 9), (18, 9, 20, 12), (20, 12, 18, 16), (12, 16, 18, 16),
                     (18, 16, 21, 19), (21, 19, 18, 23), (18, 23, 12, 23)])),
)


def sprites():
    out = [("overlay", 256, 256, casing(False)), ("overlay_broken", 256, 256, casing(True)),
           ("battery", 64, 16, battery), ("glowsprite", 32, 16, glow), ("pointer", 16, 16, pointer),
           ("pointer_hand", 16, 16, hand)]
    for a, direction in enumerate(("left", "right", "up", "down")):
        for s, colour in enumerate(STATE_COLOURS):
            out.append(("arrow%d_%d" % (a + 1, s + 1), 16, 16, arrow(direction, colour)))
    for s, colour in enumerate(STATE_COLOURS):
        out.append(("arrowup_%d" % (s + 1), 16, 16, arrow("up", colour)))
        out.append(("arrowdown_%d" % (s + 1), 16, 16, arrow("down", colour)))
        out.append(("plus_%d" % (s + 1), 16, 16, plus_minus(True, colour)))
        out.append(("minus_%d" % (s + 1), 16, 16, plus_minus(False, colour)))
        out.append(("sphere_%d" % (s + 1), 16, 16, sphere(colour)))
    out += [("objective_1", 16, 16, box(False)), ("objective_2", 16, 16, box(True)),
            ("hud_1", 64, 64, hud_disc), ("hud_2", 64, 64, hud_bezel), ("compass", 64, 64, compass)]
    out += [(name, 32, 32, fn) for name, fn in HILIGHTS]
    return out


def marker_shape(kind):
    def fn(x, y):
        px, py = x + 0.5, y + 0.5
        if kind == "triangle":
            return WHITE if inside(px, py, [(16, 1), (31, 31), (1, 31)]) else CLEAR
        return WHITE if abs(px - 16) + abs(py - 16) <= 15 else CLEAR
    return fn


def run(tool, *args):
    result = subprocess.run([tool] + list(args), cwd=DATA, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s %s failed:\n%s%s" % (tool, " ".join(args), result.stdout, result.stderr))


def make(tool, folder, name, width, height, fn):
    src = os.path.join(DATA, folder, "src")
    os.makedirs(src, exist_ok=True)
    write_png(os.path.join(src, name + ".png"), width, height, image(width, height, fn))
    run(tool, "makesprite", os.path.join(folder, name + ".spr"), os.path.join(folder, "src", name + ".png"),
        "--kind", "7", "--format", "3")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    members = []
    for name, width, height, fn in sprites():
        make(tool, FOLDER, name, width, height, fn)
        members.append(os.path.join(FOLDER, name + ".spr"))
    run(tool, "pack", "--format", "resource", os.path.join(FOLDER, "computer.res"), *members)
    for member in members:
        os.remove(os.path.join(DATA, member))
    for kind in ("triangle", "diamond"):
        make(tool, os.path.join("common", "sprites"), kind, 32, 32, marker_shape(kind))
    print("wrote", os.path.join("data", FOLDER, "computer.res"), "with", len(members), "sprites")


if __name__ == "__main__":
    main()
