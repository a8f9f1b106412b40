#!/usr/bin/env python3
"""Makes the sample plane: a two-seat jet trainer and its parts.

  levels/plane/plane.mtp        the plane's package (with models/plane.res and
                                textures/plane.res, sources in src/); every
                                model stands on its origin, its front towards
                                +y, +z up, units of 1/4096 m:
    plane_1        the airframe, 11.0 m long with a 9.4 m wing span, its
                   origin at its centre of mass: the fuselage 1.2 m wide from
                   0.7 m below to 0.8 m above the origin, the wing (17 m^2,
                   0.1 m thick) 0.3 m below the origin from 1.2 m behind to
                   0.8 m ahead of it, the fin 1.8 m high over the tail.
                   Magic vertices (the body's contacts while the gear is up):
                   0 under the nose, 1 under the tail, 2 and 3 the left and
                   right wing tips. Magic objects: "planegear_n" (the nose
                   gear, 3.8 m ahead), "planegear_l" and "planegear_r" (the
                   main gears 1.3 m to either side under the wing),
                   "planegear_t" (the tail bumper), "planerudder_l" and
                   "planerudder_r" (the all-moving tailplane halves, 4.8 m
                   behind), "planecanopy" (the canopy, hinged at its rear
                   1.0 m ahead of the origin on the fuselage's top) and
                   "planeflame" (the afterburner's flame at the nozzle),
                   "planehatch_l" and "planehatch_r" (the main gear bays'
                   doors, hinged across at the rear of each bay, 0.6 m
                   either side of the centre line beside the main gears)
    planegear_1    a main gear leg 1.2 m long hanging from its mount, its
                   wheel's ground point magic vertex 0; planegearn_1 the
                   nose leg (0.85 m) and planegeart_1 the tail bumper (0.75 m)
    planetail_1    a tailplane half, 2.0 x 1.0 m, 8 cm thick, about its
                   hinge (the x axis through its origin)
    planecanopy_1  the canopy, 0.9 m wide, 2.2 m long and 0.6 m high,
                   running forward from its rear hinge
    planeflame_1   the afterburner's flame, 0.6 m across and 1.5 m long,
                   running back from the nozzle
    planehatch_1   a gear-bay door, 0.6 m wide, 1.3 m long and 2 cm thick
                   (aluminium, about 5 kg), hanging down from its hinge (the
                   x axis through its origin) when open; turned 90 degrees
                   about its hinge it lies forward under the wing, closed

The hatches swing with the gear: on lowering they open first and the gears
drop once both hatches report open; on raising the gears retract first and
the hatches close after them.

The plane's physics type (data/physicsobj/plane.qsc) and its parts' rows
(data/magicobjconfig.qsc) are written by hand; their values are those of the
same aircraft (see their comments). A test level, levels/plane/objects.qsc,
holds the plane (Plane_41) in level flight 300 m over the origin with its
recorded track (AnimTask_42).

Usage: scripts/make_plane_models.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed, and a second run
writes the same bytes.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission20_level as m20  # noqa: E402
import make_sample_models as models  # noqa: E402

DATA = models.DATA
M = 4096.0

TEXTURES = [("planepaint", (200, 204, 210)), ("planetrim", (30, 60, 140)), ("planeglass", (40, 60, 80)),
            ("planetyre", (26, 26, 28)), ("planeflame", (255, 150, 40))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}

# Layout in metres (body frame: origin at the centre of mass, +y forward).
HALF_LENGTH = 5.5
HALF_SPAN = 4.7
MAIN_X, MAIN_Y, MAIN_Z = 1.3, -0.4, -0.35      # the main gears' mounts under the wing
NOSE_Y, NOSE_Z = 3.8, -0.7
TAIL_Y, TAIL_Z = -4.5, -0.7
MAIN_LEG, NOSE_LEG, TAIL_LEG = 1.2, 0.85, 0.75
TAILPLANE_X, TAILPLANE_Y, TAILPLANE_Z = 1.2, -4.8, 0.45
CANOPY_Y, CANOPY_Z = 1.0, 0.8
HATCH_X, HATCH_Y, HATCH_Z = 0.6, -1.0, -0.36    # the bay doors' hinges

PLANE_ID, ANIM_ID, DYNAMIC_ID = 41, 42, 40
ALTITUDE = 300.0 * M
SPEED_KMH = 450.0


def solid(parts, extra=()):
    """One mesh of boxes (lo, hi in metres, texture name), each wound about its own middle."""
    pieces = []
    for lo, hi, name in parts:
        lo_u = [v * M for v in lo]
        hi_u = [v * M for v in hi]
        centre = [(lo_u[i] + hi_u[i]) / 2 for i in range(3)]
        pieces.append((m20.box(lo_u, hi_u, SLOT[name]), centre))
    return m20.merge(pieces, extra)


def airframe():
    magic = ["mvtx 0 %g %g -1" % (5.3 * M, -0.7 * M), "mvtx 0 %g %g -1" % (-5.3 * M, -0.6 * M),
             "mvtx %g %g %g -1" % (-HALF_SPAN * M, -0.2 * M, -0.3 * M),
             "mvtx %g %g %g -1" % (HALF_SPAN * M, -0.2 * M, -0.3 * M)]
    mounts = [("planegear_n", 0.0, NOSE_Y, NOSE_Z), ("planegear_l", -MAIN_X, MAIN_Y, MAIN_Z),
              ("planegear_r", MAIN_X, MAIN_Y, MAIN_Z), ("planegear_t", 0.0, TAIL_Y, TAIL_Z),
              ("planerudder_l", -TAILPLANE_X, TAILPLANE_Y, TAILPLANE_Z),
              ("planerudder_r", TAILPLANE_X, TAILPLANE_Y, TAILPLANE_Z),
              ("planecanopy", 0.0, CANOPY_Y, CANOPY_Z), ("planeflame", 0.0, -HALF_LENGTH, 0.0),
              ("planehatch_l", -HATCH_X, HATCH_Y, HATCH_Z), ("planehatch_r", HATCH_X, HATCH_Y, HATCH_Z)]
    magic += ["magic %s %g %g %g 1 0 0 0 1 0" % (name, x * M, y * M, z * M) for name, x, y, z in mounts]
    parts = [((-0.6, -HALF_LENGTH, -0.7), (0.6, HALF_LENGTH, 0.8), "planepaint"),
             ((-HALF_SPAN, -1.2, -0.35), (HALF_SPAN, 0.8, -0.25), "planetrim"),
             ((-0.05, -HALF_LENGTH, 0.8), (0.05, -4.0, 2.6), "planetrim")]
    return solid(parts, ["collision 3"] + magic)


def leg(length):
    return solid([((-0.08, -0.08, -length), (0.08, 0.08, 0.0), "planetyre")],
                 ["collision 3", "mvtx 0 0 %g -1" % (-length * M)])


MODELS = [
    ("plane_1", airframe),
    ("planegear_1", lambda: leg(MAIN_LEG)),
    ("planegearn_1", lambda: leg(NOSE_LEG)),
    ("planegeart_1", lambda: leg(TAIL_LEG)),
    ("planetail_1", lambda: solid([((-1.0, -0.5, -0.04), (1.0, 0.5, 0.04), "planepaint")], ["collision 3"])),
    ("planecanopy_1", lambda: solid([((-0.45, 0.0, 0.0), (0.45, 2.2, 0.6), "planeglass")], ["collision 3"])),
    ("planeflame_1", lambda: solid([((-0.3, -1.5, -0.3), (0.3, 0.0, 0.3), "planeflame")])),
    ("planehatch_1", lambda: solid([((-0.3, -0.01, -1.3), (0.3, 0.01, 0.0), "planepaint")], ["collision 3"])),
]


def description():
    lines = ["# The plane's package: a jet trainer and its gears, tailplane halves, canopy, flame and gear-bay doors",
             "# (scripts/make_plane_models.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % name[:-2] for name, _ in MODELS]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    lines += ["model %s %d %s" % (name, k, " ".join(str(s) for s in range(len(TEXTURES))))
              for k, (name, _) in enumerate(MODELS)]
    return "\n".join(lines) + "\n"


# The recorded flight: (channel, value) entries, channel 32 a wait in ticks. Channels: 0 pitch,
# 1 roll, 2 yaw targets, 3 thrust, 5 canopy toggle, 6 gear toggle, 7 brake, 8 catapult, 9 force Z;
# -1 holds no event (every channel is set at tick 0, when the plane takes its start again).
# From tick 1 the gear comes up and the engine holds 45 % (level flight at 450 km/h); a gentle
# pull from tick 30, a roll to the right from tick 60 and back; full afterburner from tick 90.
TRACK = [(0, 0), (1, 0), (2, 0), (3, -1), (4, -1), (5, -1), (6, -1), (7, -1), (8, -1), (9, -1), (32, 1), (3, 0.45), (6, 1), (32, 1), (6, -1), (32, 28),
         (0, -0.3), (32, 30), (0, 0), (1, 0.4), (32, 20), (1, 0), (32, 10), (3, 1.0), (32, 60)]


def plane_task(plane_id, anim_id, x, y, z):
    """The plane's and its track's Task_New entries (for a Dynamic's list)."""
    speed = SPEED_KMH * 37.925926
    entries = ", ".join("%d, %g" % entry for entry in TRACK)
    plane = ('  Task_New(%d, "Plane", "Trainer", %.0f, %.0f, %.0f, 0, 0, 0, 0.45, 0, %.1f, 0, "plane_1",\n'
             '    TRUE, FALSE, TRUE, FALSE, ""),\n') % (plane_id, x, y, z, speed)
    anim = '  Task_New(%d, "AnimTask", "Flight", %d, TRUE, %d, %s)' % (anim_id, plane_id, len(TRACK), entries)
    return plane + anim


PLANE_PARAMS = ('Task_DeclareParameters("Plane", "Position", "ObjectPos", "Orientation", "Real32x9",\n'
                '  "Original Thrust", "Real32", "Speed", "Real32x3", "Model", "String16", "Gear", "bool8",\n'
                '  "Canopy", "bool8", "Collision detection", "bool8", "Force Z", "bool8", "Play sound", "VarString");\n')
ANIM_PARAMS = 'Task_DeclareParameters("AnimTask", "TargetID", "Int32", "Initial run", "bool8", "AnimData", "AnimData");\n'


def level():
    return ("// The sample plane in flight (scripts/make_plane_models.py).\n" + PLANE_PARAMS + ANIM_PARAMS +
            'Task_New(%d, "Dynamic", "",\n' % DYNAMIC_ID + plane_task(PLANE_ID, ANIM_ID, 0.0, 0.0, ALTITUDE) +
            ");\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_plane_models: no tessavoor-tool at %s" % tool)
    folder = os.path.join("levels", "plane")
    models.package(tool, folder, "plane", description(), [(name[:-2], make()) for name, make in MODELS], TEXTURES)
    m20.write(os.path.join(folder, "objects.qsc"), level())
    models.run(tool, "compile", os.path.join("physicsobj", "plane.qsc"))
    listing = os.path.join(DATA, "physicsobj", "plane.qas")
    if os.path.exists(listing):
        os.remove(listing)
    print("wrote", os.path.join("data", folder, "plane.mtp"), "and", os.path.join("data", folder, "objects.qsc"))


if __name__ == "__main__":
    main()
