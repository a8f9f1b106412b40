#!/usr/bin/env python3
"""Makes the helicopter's model package: a light utility helicopter of
1,450 kg with a two-bladed main rotor and tail rotor, a sliding door, two
main wheels and a rocket pod.

  levels/heli/heli.mtp     the package (with models/heli.res and
                           textures/heli.res, sources in src/):
    heli_1       the airframe: a cabin 1.5 m wide, 2.8 m long and 1.5 m
                 high, its canopy, a tail boom to 6.2 m behind the centre of
                 mass, the fin and the rotor mast. Magic vertices (as its
                 physics type reads them): 0 and 1 the main wheels' ground
                 points, 2 the nose's underside, 3 the tail skid, 4 the
                 rotor head, 5 the fin's top. Magic objects: "heli_rotor" on
                 the mast head (its x axis up: the blades turn about it),
                 "heli_tailrotor" on the fin's left side (x axis to the
                 side), "heli_door" on the right of the cabin, two
                 "heli_wheel" on the main wheels' hubs and "heli_pod" under
                 the left side, facing forward
    helirotor_1  one main-rotor blade, 5.1 m from the hub, 0.33 m chord
    helitail_1   one tail-rotor blade, 0.83 m from the hub
    helidoor_1   the sliding door, 1.1 x 1.1 m
    heliwheel_1  a main wheel 0.5 m across
    helipod_1    a seven-tube 70 mm rocket pod, 1.2 m long
    700_10_1     the pod's 70 mm rocket, 1.4 m long along +y, its magic
                 vertex 0 at the nose (the missile type's one contact), so
                 that a mission carrying the helicopter carries its rockets

The physics types (data/physicsobj/heli.qsc) and the parts' magic-object
rows (data/magicobjconfig.qsc) describe the same helicopter. MESHES,
TEXTURES and description() are what a mission's own package takes in when
it carries the helicopter.

Usage: scripts/make_heli_models.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed, and a second run
writes the same bytes.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission20_level as shapes  # noqa: E402
import make_sample_models as models  # noqa: E402

M = 4096.0

TEXTURES = [("helipaint", (74, 84, 60)), ("heliglass", (30, 44, 60)), ("heliblade", (36, 36, 38)),
            ("helityre", (26, 26, 28)), ("helipod", (96, 100, 92))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}

# The airframe in metres (body frame: origin at the centre of mass, +y forward, +z up).
CABIN = ((-0.75, -1.0, -0.9), (0.75, 1.8, 0.6))
CANOPY = ((-0.70, 1.8, -0.6), (0.70, 2.3, 0.4))
BOOM = ((-0.18, -6.2, 0.0), (0.18, -1.0, 0.35))
FIN = ((-0.05, -6.4, 0.35), (0.05, -5.7, 1.5))
MAST = ((-0.10, 0.1, 0.6), (0.10, 0.3, 1.25))
WHEEL_X, WHEEL_Y, WHEEL_Z, WHEEL_RADIUS = 1.0, -0.3, -1.3, 0.25
ROTOR_HEAD = (0.0, 0.2, 1.3)
TAIL_HUB = (-0.12, -6.0, 1.0)
DOOR = (0.78, 0.4, -0.2)
POD = (-0.95, 0.4, -0.7)
MAIN_BLADE = 5.1
TAIL_BLADE = 0.83


def solid(parts, extra=(), first_slot=0):
    """One mesh of boxes (lo, hi in metres, texture name); its texture slots start at first_slot."""
    pieces = []
    for lo, hi, name in parts:
        lo_u = [v * M for v in lo]
        hi_u = [v * M for v in hi]
        centre = [(lo_u[i] + hi_u[i]) / 2 for i in range(3)]
        pieces.append((shapes.box(lo_u, hi_u, first_slot + SLOT[name]), centre))
    return shapes.merge(pieces, extra)


def magic_line(name, at, axis_a=(1, 0, 0), axis_b=(0, 1, 0)):
    return "magic %s %g %g %g %g %g %g %g %g %g" % ((name,) + tuple(v * M for v in at) + tuple(axis_a) +
                                                   tuple(axis_b))


def airframe(first_slot=0):
    lines = ["collision 3"]
    for x in (-WHEEL_X, WHEEL_X):
        lines.append("mvtx %g %g %g -1" % (x * M, WHEEL_Y * M, (WHEEL_Z - WHEEL_RADIUS) * M))
    lines.append("mvtx 0 %g %g -1" % (2.1 * M, -0.9 * M))
    lines.append("mvtx 0 %g %g -1" % (-5.9 * M, -0.3 * M))
    lines.append("mvtx %g %g %g -1" % tuple(v * M for v in ROTOR_HEAD))
    lines.append("mvtx 0 %g %g -1" % (-6.1 * M, 1.5 * M))
    # The main rotor turns about its x axis, which points up; the tail rotor's about the side axis.
    lines.append(magic_line("heli_rotor", ROTOR_HEAD, (0, 0, 1), (0, 1, 0)))
    lines.append(magic_line("heli_tailrotor", TAIL_HUB, (1, 0, 0), (0, 1, 0)))
    lines.append(magic_line("heli_door", DOOR))
    for x in (-WHEEL_X, WHEEL_X):
        lines.append(magic_line("heli_wheel", (x, WHEEL_Y, WHEEL_Z)))
    lines.append(magic_line("heli_pod", POD))
    parts = [CABIN + ("helipaint",), CANOPY + ("heliglass",), BOOM + ("helipaint",), FIN + ("helipaint",),
             MAST + ("helipaint",)]
    return solid(parts, lines, first_slot)


def blade(length, chord, thickness, first_slot=0):
    """One blade along the rotor's own +y from the hub; thin along x (the turning axis), its chord along z."""
    return solid([((-thickness / 2, 0.15, -chord / 2), (thickness / 2, length, chord / 2), "heliblade")], (),
                 first_slot)


def wheel(first_slot=0):
    """A tyre as a 12-sided drum about the x axis."""
    quads, sides, half, r = [], 12, 0.09 * M, WHEEL_RADIUS * M
    for k in range(sides):
        a0, a1 = 2 * math.pi * k / sides, 2 * math.pi * (k + 1) / sides
        p0 = (r * math.cos(a0), r * math.sin(a0))
        p1 = (r * math.cos(a1), r * math.sin(a1))
        quads.append(([[-half, p0[0], p0[1]], [half, p0[0], p0[1]], [half, p1[0], p1[1]], [-half, p1[0], p1[1]]],
                      first_slot + SLOT["helityre"]))
    return shapes.merge([(quads, [0.0, 0.0, 0.0])], ["collision 3"])


# The meshes by name, each made with its texture slots from first_slot on; the model of mesh NAME is
# NAME_1, but for the airframe "heli_1" (its mesh named apart from the package's description).
MESHES = [
    ("heliframe", airframe),
    ("helirotor", lambda first_slot=0: blade(MAIN_BLADE, 0.33, 0.06, first_slot)),
    ("helitail", lambda first_slot=0: blade(TAIL_BLADE, 0.15, 0.03, first_slot)),
    ("helidoor", lambda first_slot=0: solid([((-0.03, -0.55, -0.55), (0.03, 0.55, 0.55), "helipaint")],
                                            ["collision 3"], first_slot)),
    ("heliwheel", wheel),
    ("helipod", lambda first_slot=0: solid([((-0.16, -0.6, -0.16), (0.16, 0.6, 0.16), "helipod")], ["collision 3"],
                                           first_slot)),
    # The centre of mass 0.6 m behind the nose.
    ("700_10", lambda first_slot=0: solid([((-0.035, -0.8, -0.035), (0.035, 0.6, 0.035), "helipod")],
                                          ["mvtx 0 %g 0 -1" % (0.6 * M)], first_slot)),
]


def model_name(mesh):
    return "heli_1" if mesh == "heliframe" else mesh + "_1"


def meshes(first_slot=0):
    """(mesh name, description) of every mesh, their texture slots from first_slot on: a package that
    carries the helicopter beside its own models lists TEXTURES after its own and passes their count."""
    return [(name, make(first_slot)) for name, make in MESHES]


def description():
    lines = ["# The helicopter's package: airframe, rotor blades, door, wheel, rocket pod and rocket",
             "# (scripts/make_heli_models.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % name for name, _ in MESHES]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    lines += ["model %s %d %s" % (model_name(name), k, " ".join(str(s) for s in range(len(TEXTURES))))
              for k, (name, _) in enumerate(MESHES)]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_heli_models: no tessavoor-tool at %s" % tool)
    models.package(tool, os.path.join("levels", "heli"), "heli", description(),
                   meshes(), TEXTURES)
    print("wrote", os.path.join("data", "levels", "heli", "heli.mtp"))


if __name__ == "__main__":
    main()
