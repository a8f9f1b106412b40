#!/usr/bin/env python3
"""Makes data/weapons/weapons.res: the HUD icons the sample weapon definitions name.

  knife.spr       64 x 32   a combat knife, point to the right
  rifle.spr       96 x 32   an assault rifle: stock, receiver, curved magazine, barrel
  pistol.spr      64 x 32   a pistol: slide, grip, trigger guard
  grenade.spr     32 x 32   a fragmentation grenade: body, fuse, lever and ring
  binoculars.spr  64 x 32   binoculars from the front: two barrels on a bridge
  thermal.spr     64 x 32   a thermal sight: a housing with its lens and eyepiece
  c4.spr          64 x 32   a charge: a block with a detonator and its wires

Each is a light grey silhouette (cut-out, kind 7 A1R5G5B5) drawn from polygons and
ellipses in the icon's pixels, the muzzle or point to the right; the archive members are
LOCAL:weapons/NAME.spr, which the definitions' "WEAPONS:NAME.spr" names through the alias.

Usage: scripts/make_weapon_sprites.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed.
"""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_menu_assets import targa  # noqa: E402

INK = (224, 224, 214, 255)
DARK = (96, 96, 92, 255)


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [(0, 0, 0, 0)] * (width * height)

    def polygon(self, points, colour=INK):
        """Fills the pixels whose centres lie inside the polygon (even-odd rule)."""
        for y in range(self.height):
            for x in range(self.width):
                px, py = x + 0.5, y + 0.5
                inside = False
                for i in range(len(points)):
                    (x0, y0), (x1, y1) = points[i], points[(i + 1) % len(points)]
                    if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                        inside = not inside
                if inside:
                    self.pixels[y * self.width + x] = colour

    def rect(self, x0, y0, x1, y1, colour=INK):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour)

    def ellipse(self, cx, cy, rx, ry, colour=INK):
        for y in range(self.height):
            for x in range(self.width):
                if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                    self.pixels[y * self.width + x] = colour

    def image(self):
        return self.width, self.height, self.pixels


def knife():
    c = Canvas(64, 32)
    c.rect(4, 13, 22, 20)                                   # grip
    c.rect(22, 9, 25, 24)                                   # guard
    c.polygon([(25, 12), (52, 12), (61, 16), (52, 20), (25, 20)])  # blade with its point
    c.rect(26, 14, 50, 15, DARK)                            # fuller
    return c.image()


def rifle():
    c = Canvas(96, 32)
    c.polygon([(2, 10), (22, 12), (22, 19), (2, 23)])       # stock
    c.rect(22, 10, 56, 18)                                  # receiver
    c.rect(30, 6, 50, 10)                                   # carrying handle and sight
    c.polygon([(40, 18), (47, 18), (50, 29), (43, 30)])     # curved magazine
    c.polygon([(28, 18), (33, 18), (31, 27), (26, 26)])     # pistol grip
    c.rect(56, 11, 76, 17)                                  # handguard
    c.rect(76, 13, 92, 15)                                  # barrel
    c.rect(88, 9, 90, 13)                                   # front sight
    return c.image()


def pistol():
    c = Canvas(64, 32)
    c.rect(10, 8, 54, 15)                                   # slide
    c.polygon([(12, 15), (24, 15), (22, 29), (10, 29)])     # grip
    c.polygon([(24, 15), (32, 15), (32, 21), (24, 21)])     # trigger guard
    c.rect(26, 16, 30, 19, (0, 0, 0, 0))
    c.rect(50, 6, 52, 8)                                    # front sight
    return c.image()


def grenade():
    c = Canvas(32, 32)
    c.ellipse(15, 19, 9, 11)                                # body
    c.rect(12, 5, 19, 9)                                    # fuse
    c.polygon([(19, 6), (22, 6), (25, 20), (23, 21)])       # lever
    c.ellipse(10, 6, 4, 4)
    c.ellipse(10, 6, 2, 2, (0, 0, 0, 0))                    # pull ring
    for y in (14, 20, 25):
        c.rect(7, y, 24, y + 1, DARK)                       # segments
    return c.image()


def binoculars():
    c = Canvas(64, 32)
    c.ellipse(18, 17, 13, 12)
    c.ellipse(46, 17, 13, 12)
    c.ellipse(18, 17, 8, 7, DARK)
    c.ellipse(46, 17, 8, 7, DARK)                           # objective lenses
    c.rect(28, 12, 36, 20)                                  # bridge
    c.rect(30, 6, 34, 12)                                   # focus wheel
    return c.image()


def thermal():
    c = Canvas(64, 32)
    c.rect(8, 8, 46, 24)                                    # housing
    c.ellipse(50, 16, 10, 11)                               # germanium lens
    c.ellipse(50, 16, 6, 7, DARK)
    c.rect(2, 12, 8, 20)                                    # eyepiece
    c.rect(16, 4, 30, 8)                                    # battery cover
    return c.image()


def c4():
    c = Canvas(64, 32)
    c.rect(6, 12, 50, 26)                                   # the charge
    c.rect(6, 18, 50, 19, DARK)                             # wrapping
    c.rect(36, 6, 46, 12)                                   # detonator
    c.polygon([(46, 8), (58, 4), (59, 6), (46, 10)])        # wires
    c.polygon([(46, 9), (60, 10), (60, 12), (46, 11)])
    return c.image()


ICONS = (("knife", knife), ("rifle", rifle), ("pistol", pistol), ("grenade", grenade),
         ("binoculars", binoculars), ("thermal", thermal), ("c4", c4))


def run(tool, *args):
    result = subprocess.run([tool] + list(args), cwd=DATA, capture_output=True, text=True,
                            env=dict(os.environ, ALSOFT_DRIVERS="null"))
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(args), result.stdout, result.stderr))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    with tempfile.TemporaryDirectory() as work:
        members = []
        for name, draw in ICONS:
            w, h, pixels = draw()
            source = os.path.join(work, name + ".tga")
            targa(source, w, h, pixels)
            out = os.path.join(work, name + ".spr")
            run(tool, "makesprite", out, source)
            members.append("LOCAL:weapons/%s.spr=%s" % (name, out))
        # Written beside the archive and moved over it: the tool itself keeps the archive resident.
        temp = os.path.join(work, "weapons.res")
        run(tool, "pack", "--format", "resource", temp, *members)
        os.replace(temp, os.path.join(DATA, "weapons", "weapons.res"))
    print("wrote", os.path.join(DATA, "weapons", "weapons.res"))


if __name__ == "__main__":
    main()
