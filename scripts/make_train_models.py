#!/usr/bin/env python3
"""Makes the train's package: a diesel shunting locomotive and a goods wagon.

  levels/train/train.mtp        the package (with models/train.res and
                                textures/train.res, sources in src/); every
                                model has its origin on the rail under its
                                front coupling, its front towards +y (the
                                body running back along -y), +z up, units of
                                1/4096 m. A train places each car's origin on
                                the rail at its front coupling point and
                                turns the car so that its rear coupling lies
                                on the rail behind it:
    loco_1   a four-axle diesel shunting locomotive of 60 t, 12.0 m over
             its buffers, 3.0 m wide and 4.2 m high: the underframe from
             0.95 m to 1.35 m above the rail, the engine hood 2.2 m wide
             and 3.3 m high ahead of the cab, the cab 3.0 m long at the
             rear, two bogies 6.0 m apart on wheels 1.0 m across and a
             pair of buffers (1.75 m apart, 1.06 m above the rail) at
             each end. Magic vertices: 0 the front coupling (0, 0,
             1.06 m), 1 the rear coupling (0, -12.0 m, 1.06 m)
    wagon_1  a two-axle covered goods van, 20 t loaded, 10.0 m over its
             buffers, 2.8 m wide and 3.6 m high: the underframe, the
             body from 1.3 m to 3.6 m, two wheelsets 5.0 m apart and the
             buffers. Magic vertices 0 and 1 its couplings 10.0 m apart
    track_1  a 10 m piece of standard-gauge track along x for a rail's
             segments: two rails 7 cm wide and 15 cm high on a ballast bed
             3.0 m wide and 0.25 m deep, the rails' tops at z = 0

The physics types of both (data/physicsobj/train.qsc) are written by hand
with the same sizes and masses.

Usage: scripts/make_train_models.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed, and a second run
writes the same bytes.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sample_models as models  # noqa: E402
import make_mission20_level as m20  # noqa: E402

M = m20.M
TEXTURES = [("locopaint", (214, 160, 24)), ("wagonpaint", (120, 52, 36)), ("underframe", (34, 34, 36)),
            ("cabglass", (40, 56, 72)), ("roof", (96, 98, 102)), ("ballast", (112, 104, 92)),
            ("railsteel", (150, 146, 140))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}

BUFFER_X = 0.875        # half the buffers' spacing
COUPLING_Z = 1.06       # the buffers' (and couplings') height above the rail
BUFFER_LENGTH = 0.6

LOCO_LENGTH = 12.0      # over the buffers
LOCO_HALF_WIDTH = 1.5
LOCO_HEIGHT = 4.2
LOCO_BOGIES = (-3.0, -9.0)
WAGON_LENGTH = 10.0
WAGON_HALF_WIDTH = 1.4
WAGON_HEIGHT = 3.6
WAGON_AXLES = (-2.5, -7.5)


def solid(parts, extra):
    """One mesh of boxes (lo, hi in metres, texture name), each box's faces wound about its middle."""
    pieces = []
    for lo, hi, name in parts:
        lo_u = [v * M for v in lo]
        hi_u = [v * M for v in hi]
        pieces.append((m20.box(lo_u, hi_u, SLOT[name]), [(lo_u[i] + hi_u[i]) / 2 for i in range(3)]))
    return m20.merge(pieces, extra)


def buffers(length):
    """The two buffers at each end of a car `length` metres over its buffers."""
    parts = []
    for y0, y1 in ((-BUFFER_LENGTH, 0.0), (-length, -length + BUFFER_LENGTH)):
        for x in (-BUFFER_X, BUFFER_X):
            parts.append(((x - 0.2, y0, COUPLING_Z - 0.2), (x + 0.2, y1, COUPLING_Z + 0.2), "underframe"))
    return parts


def couplings(length):
    """Magic vertices 0 and 1: the front and rear couplings."""
    return ["mvtx 0 0 %g -1" % (COUPLING_Z * M), "mvtx 0 %g %g -1" % (-length * M, COUPLING_Z * M)]


def locomotive():
    w, end = LOCO_HALF_WIDTH, LOCO_LENGTH - BUFFER_LENGTH
    cab = end - 3.0
    parts = [((-w, -end, 0.95), (w, -BUFFER_LENGTH, 1.35), "underframe"),
             ((-1.1, -cab, 1.35), (1.1, -BUFFER_LENGTH - 0.2, 3.3), "locopaint"),
             ((-w, -end, 1.35), (w, -cab, 3.1), "locopaint"),
             ((-w + 0.05, -end + 0.05, 3.1), (w - 0.05, -cab - 0.05, 3.9), "cabglass"),
             ((-w, -end, 3.9), (w, -cab, LOCO_HEIGHT), "roof")]
    for y in LOCO_BOGIES:
        parts.append(((-1.2, y - 1.3, 0.0), (1.2, y + 1.3, 0.95), "underframe"))
    return solid(parts + buffers(LOCO_LENGTH), ["collision 3"] + couplings(LOCO_LENGTH))


def wagon():
    w, end = WAGON_HALF_WIDTH, WAGON_LENGTH - BUFFER_LENGTH
    parts = [((-w, -end, 0.95), (w, -BUFFER_LENGTH, 1.3), "underframe"),
             ((-w, -end + 0.1, 1.3), (w, -BUFFER_LENGTH - 0.1, 3.4), "wagonpaint"),
             ((-w, -end + 0.1, 3.4), (w, -BUFFER_LENGTH - 0.1, WAGON_HEIGHT), "roof")]
    for y in WAGON_AXLES:
        parts.append(((-1.0, y - 0.5, 0.0), (1.0, y + 0.5, 0.95), "underframe"))
    return solid(parts + buffers(WAGON_LENGTH), ["collision 3"] + couplings(WAGON_LENGTH))


# The track: standard gauge (1.435 m between the rails' inner edges), rails 7 cm wide and 15 cm
# high on a ballast bed 3.0 m wide and 0.25 m deep; the rails' tops at the model's z = 0, so that
# the rail's waypoints stand TRACK_HEIGHT above the ground.
GAUGE = 1.435
RAIL_WIDTH, RAIL_HEIGHT = 0.07, 0.15
BALLAST_WIDTH, BALLAST_DEPTH = 3.0, 0.25
TRACK_HEIGHT = RAIL_HEIGHT + BALLAST_DEPTH
TRACK_LENGTH = 10.0


def track():
    """A 10 m piece of track along x, cut into 20 sections so that it bends along a rail's
    segments (stretched to each segment's length): the ballast bed and the two rails."""
    bars = [(0.0, -RAIL_HEIGHT - BALLAST_DEPTH / 2, BALLAST_WIDTH, BALLAST_DEPTH, "ballast")]
    for side in (-1, 1):
        bars.append((side * (GAUGE + RAIL_WIDTH) / 2, -RAIL_HEIGHT / 2, RAIL_WIDTH, RAIL_HEIGHT, "railsteel"))
    vertices, per_slot = [], {}
    for y, z, width, height, name in bars:
        base = len(vertices)
        for line in models.rail(TRACK_LENGTH * M, width * M, height * M, 20).splitlines():
            words = line.split()
            if words and words[0] == "vertex":
                x, vy, vz = (float(w) for w in words[1:4])
                vertices.append("vertex %g %g %g %s" % (x, vy + y * M, vz + z * M, " ".join(words[4:])))
            elif words and words[0] == "face":
                per_slot.setdefault(SLOT[name], []).append("face %s" % " ".join(str(base + int(w)) for w in words[1:]))
    faces, groups, first = [], [], 0
    for slot in sorted(per_slot):
        faces += per_slot[slot]
        groups.append("group %d %d %d" % (slot, first, len(per_slot[slot])))
        first += len(per_slot[slot])
    return "\n".join(["kind rigid"] + vertices + faces + groups + ["collision 3"]) + "\n"


MODELS = [("loco_1", locomotive), ("wagon_1", wagon), ("track_1", track)]


def description():
    lines = ["# The train's package: a diesel shunting locomotive, a covered goods wagon and track",
             "# (scripts/make_train_models.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % name[:-2] for name, _ in MODELS]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    lines += ["model %s %d %s" % (name, k, " ".join(str(s) for s in range(len(TEXTURES))))
              for k, (name, _) in enumerate(MODELS)]
    return "\n".join(lines) + "\n"


def make(tool):
    models.package(tool, os.path.join("levels", "train"), "train", description(),
                   [(name[:-2], build()) for name, build in MODELS], TEXTURES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_train_models: no tessavoor-tool at %s" % tool)
    make(tool)
    print("wrote", os.path.join("data", "levels", "train", "train.mtp"))


if __name__ == "__main__":
    main()
