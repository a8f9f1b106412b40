#!/usr/bin/env python3
"""Makes the fences' package levels/fence/fence.mtp (with models/fence.res,
textures/fence.res and the descriptions in src/).

The model stands on its origin, +z up, units of 1/4096 m:

  elfence_1   an electric fence segment 4 m long along x, 2.1 m high: two
              galvanised steel posts 8 x 8 cm at its ends, five live wires
              1 cm thick at 0.3, 0.65, 1.0, 1.35 and 1.7 m strung between
              them on white insulators, a top rail 4 cm thick at 2.0 m and a
              yellow warning plate 30 x 20 cm hung on the wires at the
              middle, on the -y side; a collision set of the default
              material. Magic vertices 0 and 1 are the segment's two ends on
              the ground, x -2 m and 2 m: the fence's extent along its line

Usage: scripts/make_fence_models.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed, and a second run
writes the same bytes.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission20_level as m20  # noqa: E402
import make_sample_models as models  # noqa: E402

M = m20.M
FOLDER = os.path.join("levels", "fence")
PACKAGE = "fence"

TEXTURES = [("galvanised", (168, 172, 170)), ("livewire", (120, 124, 128)), ("insulator", (236, 236, 228)),
            ("warning", (236, 196, 24))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}

HALF_LENGTH = 2.0       # the segment runs from x -2 m to 2 m
POST = 0.08             # the posts' square section
POST_HEIGHT = 2.1
WIRES = (0.3, 0.65, 1.0, 1.35, 1.7)
WIRE = 0.01
RAIL_HEIGHT = 2.0
RAIL = 0.04
INSULATOR = 0.04        # a cube on the inner face of each post, one per wire
PLATE_HALF_W, PLATE_HALF_H, PLATE_Z = 0.15, 0.10, 1.175


def electric_fence():
    """The posts, the wires on their insulators, the top rail and the warning plate."""
    p = POST / 2
    inner = HALF_LENGTH - POST       # the posts' inner faces
    parts = []
    for x in (-HALF_LENGTH, HALF_LENGTH - POST):
        parts.append(((x, -p, 0.0), (x + POST, p, POST_HEIGHT), "galvanised"))
    for z in WIRES:
        parts.append(((-inner, -WIRE / 2, z - WIRE / 2), (inner, WIRE / 2, z + WIRE / 2), "livewire"))
        for x in (-inner, inner - INSULATOR):
            parts.append(((x, -INSULATOR / 2, z - INSULATOR / 2), (x + INSULATOR, INSULATOR / 2, z + INSULATOR / 2),
                          "insulator"))
    parts.append(((-inner, -RAIL / 2, RAIL_HEIGHT - RAIL / 2), (inner, RAIL / 2, RAIL_HEIGHT + RAIL / 2), "galvanised"))
    parts.append(((-PLATE_HALF_W, -WIRE / 2 - 0.004, PLATE_Z - PLATE_HALF_H),
                  (PLATE_HALF_W, -WIRE / 2, PLATE_Z + PLATE_HALF_H), "warning"))
    pieces = []
    for lo, hi, name in parts:
        lo_u = [v * M for v in lo]
        hi_u = [v * M for v in hi]
        pieces.append((m20.box(lo_u, hi_u, SLOT[name]), [(lo_u[i] + hi_u[i]) / 2 for i in range(3)]))
    ends = ["mvtx %g 0 0 -1" % (x * M) for x in (-HALF_LENGTH, HALF_LENGTH)]
    return m20.merge(pieces, ["collision 0"] + ends)


MODELS = [("elfence_1", electric_fence)]


def description():
    lines = ["# The fences' package: an electric fence segment (scripts/make_fence_models.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % name[:-2] for name, _ in MODELS]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    lines += ["model %s %d %s" % (name, k, " ".join(str(s) for s in range(len(TEXTURES))))
              for k, (name, _) in enumerate(MODELS)]
    return "\n".join(lines) + "\n"


def make(tool):
    models.package(tool, FOLDER, PACKAGE, description(), [(name[:-2], build()) for name, build in MODELS], TEXTURES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_fence_models: no tessavoor-tool at %s" % tool)
    make(tool)
    print("wrote", os.path.join("data", FOLDER, PACKAGE + ".mtp"), "and its archives")


if __name__ == "__main__":
    main()
