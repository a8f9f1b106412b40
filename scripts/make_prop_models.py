#!/usr/bin/env python3
"""Makes the props package: a radar dish on its mast, a fuel drum that
bursts and a loose crate, each carried as a magic object by a model placed in
a level.

  levels/props/props.mtp        the package (with models/props.res and
                                textures/props.res, sources in src/); every
                                model stands on its origin, +z up, units of
                                1/4096 m:
    radarmast_1    a steel lattice mast 12 m high, 0.5 m square (drawn as
                   one box), on a 2 x 2 x 0.3 m concrete footing; its magic
                   object "radardish" at the top, where the dish turns
    radardish_1    a search radar's reflector 3.0 m wide and 1.6 m high,
                   0.2 m deep, on a turntable 0.6 m across and 0.3 m high,
                   turning about +z (its origin on the turntable's axis)
    drumpallet_1   a wooden pallet 1.2 x 1.0 x 0.14 m; its magic object
                   "fueldrum" on the middle of its top
    fueldrum_1     a 200 litre steel drum, 0.58 m across and 0.88 m high
                   (drawn as a box), red, standing on its origin
    fueldrum_d_1   the drum burst: a torn shell 0.7 m across and 0.3 m high
    cratepallet_1  a pallet 1.2 x 1.0 x 0.14 m; its magic object
                   "loosecrate" 0.3 m above the middle of its top (the
                   crate's centre)
    loosecrate_1   a pine crate 1.0 x 0.8 x 0.6 m about its centre, 40 kg;
                   its eight corners magic vertices 0 to 7 (the contacts of
                   its physics type, data/physicsobj/props.qsc)

The rows of "fueldrum" (ExplodeMagicObj) and "loosecrate"
(GenericPhysicsMagicObj) are in data/magicobjconfig.qsc; the dish's block
(sound, 36 degrees a second, 12 degrees a second squared: one turn in ten
seconds, at rest three seconds after it is shot) has no tag items and is
defined by the level's DefineMagicObj call. A test level,
levels/props/objects.qsc, holds the three placed models.

Usage: scripts/make_prop_models.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed, and a second run
writes the same bytes.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission20_level as m20  # noqa: E402
import make_sample_models as models  # noqa: E402

M = 4096.0
TEXTURES = [("propsteel", (120, 124, 128)), ("propconcrete", (150, 148, 140)), ("propwood", (176, 140, 90)),
            ("propred", (170, 30, 24)), ("propburnt", (28, 24, 22)), ("proppine", (214, 186, 130))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}

MAST_HEIGHT = 12.0
PALLET_TOP = 0.14
CRATE = (1.0, 0.8, 0.6)
DISH_SPEED, DISH_ACCELERATION = 36.0, 12.0


def mesh(parts, extra=()):
    """One mesh of boxes (lo, hi in metres, texture name)."""
    pieces = []
    for lo, hi, name in parts:
        lo_u, hi_u = [v * M for v in lo], [v * M for v in hi]
        pieces.append((m20.box(lo_u, hi_u, SLOT[name]), [(lo_u[i] + hi_u[i]) / 2 for i in range(3)]))
    return m20.merge(pieces, extra)


def magic(name, z):
    return "magic %s 0 0 %g 1 0 0 0 1 0" % (name, z * M)


def pallet(carried, z):
    return mesh([((-0.6, -0.5, 0.0), (0.6, 0.5, PALLET_TOP), "propwood")], ["collision 3", magic(carried, z)])


def crate():
    hx, hy, hz = (s / 2 for s in CRATE)
    corners = ["mvtx %g %g %g -1" % (x * M, y * M, z * M) for z in (-hz, hz) for y in (-hy, hy) for x in (-hx, hx)]
    return mesh([((-hx, -hy, -hz), (hx, hy, hz), "proppine")], ["collision 3"] + corners)


MODELS = [
    ("radarmast_1", lambda: mesh([((-1.0, -1.0, 0.0), (1.0, 1.0, 0.3), "propconcrete"),
                                  ((-0.25, -0.25, 0.3), (0.25, 0.25, MAST_HEIGHT), "propsteel")],
                                 ["collision 3", magic("radardish", MAST_HEIGHT)])),
    ("radardish_1", lambda: mesh([((-0.3, -0.3, 0.0), (0.3, 0.3, 0.3), "propsteel"),
                                  ((-1.5, 0.1, 0.3), (1.5, 0.3, 1.9), "propsteel")], ["collision 3"])),
    ("drumpallet_1", lambda: pallet("fueldrum", PALLET_TOP)),
    ("fueldrum_1", lambda: mesh([((-0.29, -0.29, 0.0), (0.29, 0.29, 0.88), "propred")], ["collision 3"])),
    ("fueldrum_d_1", lambda: mesh([((-0.35, -0.35, 0.0), (0.35, 0.35, 0.3), "propburnt")], ["collision 3"])),
    ("cratepallet_1", lambda: pallet("loosecrate", PALLET_TOP + CRATE[2] / 2)),
    ("loosecrate_1", crate),
]


def description():
    lines = ["# The props package: a radar mast and dish, a fuel drum on a pallet and a loose crate",
             "# (scripts/make_prop_models.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % name[:-2] for name, _ in MODELS]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    lines += ["model %s %d %s" % (name, k, " ".join(str(s) for s in range(len(TEXTURES))))
              for k, (name, _) in enumerate(MODELS)]
    return "\n".join(lines) + "\n"


# The placed models (id, name, model, x, y, z in metres), in a Dynamic so that their props run.
PLACED = [(2, "RadarMast", "radarmast_1", 0.0, 20.0, 0.0), (3, "DrumPallet", "drumpallet_1", 4.0, 0.0, 0.0),
          (4, "CratePallet", "cratepallet_1", -4.0, 0.0, 0.0)]
ORIGIN = 100000.0
EDITRIGIDOBJ_PARAMS = ('Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9",'
                       ' "Model", "String16",\n  "RenderGroup", "Int32", "Protect from shadows", "bool8",'
                       ' "Excluded from clipping against portals", "bool8");\n')


def placed(task_id, name, model, x, y, z):
    return '  Task_New(%d, "EditRigidObj", "%s", %.0f, %.0f, %.0f, 0, 0, 0, "%s", 5, 0, 0)' % (
        task_id, name, ORIGIN + x * M, ORIGIN + y * M, ORIGIN + z * M, model)


def dish_definition():
    """The dish's definition, run before the placed mast is made."""
    return 'DefineMagicObj("radardish", "radardish_1", TASKTYPE_RADARDISH, "", %g, %g);\n' % (
        DISH_SPEED, DISH_ACCELERATION)


def level():
    return ("// The props sample (scripts/make_prop_models.py).\n" + dish_definition() + EDITRIGIDOBJ_PARAMS +
            'Task_New(1, "Dynamic", "",\n' + ",\n".join(placed(*p) for p in PLACED) + ");\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_prop_models: no tessavoor-tool at %s" % tool)
    folder = os.path.join("levels", "props")
    models.package(tool, folder, "props", description(), [(name[:-2], make()) for name, make in MODELS], TEXTURES)
    m20.write(os.path.join(folder, "objects.qsc"), level())
    models.run(tool, "compile", os.path.join("physicsobj", "props.qsc"))
    listing = os.path.join(models.DATA, "physicsobj", "props.qas")
    if os.path.exists(listing):
        os.remove(listing)
    print("wrote", os.path.join("data", folder, "props.mtp"), "and", os.path.join("data", folder, "objects.qsc"))


if __name__ == "__main__":
    main()
