#!/usr/bin/env python3
"""Makes the usable-objects package levels/objects/objects.mtp (with
models/objects.res, textures/objects.res and the descriptions in src/).

Every model stands on its origin, its front (where it is used from) towards
+y, +z up; units of 1/4096 m:

  dr_hinge_1     a wooden door leaf 0.98 m wide, 4 cm thick and 1.99 m high,
                 hinged at its origin (it fills a 1 x 2 m opening with 1 cm
                 to spare at each side and at the floor); magic vertex 0 its
                 handle, 0.85 m from the hinge and 1 m up
  dr_slide_1     a steel sliding panel of the same size, magic vertex 0 its
                 grip 0.85 m from its origin and 1 m up
  terminal_1     a desk 1.2 x 0.7 x 0.75 m with a monitor 0.5 x 0.1 x 0.4 m
                 on it; magic vertex 0 the middle of its front at the floor,
                 1 the keyboard at the desk's front edge
  360_15_1       the wall switch "on": a plate 10 x 5 x 15 cm centred on its
                 origin, green; magic vertex 0 the middle of its face
  360_16_1       "on pressed" (dark green), 360_17_1 "off" (red), 360_18_1
                 "off pressed" (dark red), 360_19_1 "destroyed" (black,
                 its plate cracked to 2 cm): the other four models of one
                 switch (names whose last letter raised names no model, so
                 that each binds one level of detail)
  crate_1        a wooden crate 1 x 1 x 1 m (pale pine); magic vertex 0 its
                 centre, where its blast starts
  crate_d_1      the crate burnt out: a charred heap 1 x 1 x 0.25 m (black)
  codepad_1      a code-pad box 0.3 x 0.1 x 0.4 m standing 0.1 m out of the
                 wall at its origin, 0.8 m up (grey); magic vertex 0 its
                 origin, 1 its keys 1 m up
  codepad_d_1    the code pad opened: its lid gone, 4 cm deep (dark grey)
  335_01_1       a security camera's wall bracket: a plate 12 x 2 x 12 cm on
                 the wall at its origin and an arm 4 x 30 x 4 cm out along +y
                 (grey); magic vertex 0 the arm's end, where the head turns
  335_02_1       the camera's head: a housing 10 x 28 x 10 cm turning about
                 its origin, 20 cm of it before the pivot (grey, its lens
                 glass dark); magic vertex 0 the pivot, 1 the lens
  335_03_1       the head shot out: a charred stub 10 x 12 x 8 cm
  alarml_on_1    an alarm light: a base 16 x 6 x 16 cm on the wall and a red
                 dome 12 x 10 x 12 cm before it, lit; its magic object
                 "alrefl" (the turning reflector) at the dome's middle
  alarml_off_1   the same with its dome dark red
  alarml_d_1     the light shot out: the base with a charred stump of dome
  alrefl_1       the reflector: a silver vane 10 x 1 x 8 cm about its
                 origin; magic vertex 0 6 cm before it, where the glow shows
  gen_1          a diesel generator set 1.6 x 0.8 x 1.1 m (green paint);
                 magic vertex 0 its middle, where its blast starts
  gen_d_1        the generator burnt out, 0.7 m high (black)
  radio_1        a table radio 30 x 12 x 18 cm (black); magic vertex 0 its
                 middle
  radio_d_1      the radio smashed, 6 cm high (black)
  lift_1         a goods-lift car: a floor 2 x 2 x 0.1 m and three walls
                 2.2 m high, 5 cm thick, open towards +y (steel)
  elev_1         an elevator car 2 x 2 x 2.2 m, closed (yellow paint)
  elind_on_1     a floor indicator 20 x 3 x 10 cm on the wall, lit (amber);
                 elind_off_1 the same dark
  fan_1          a fan: a hub 20 x 20 x 10 cm and two crossed blades 1 m
                 long, 12 cm wide, turning about +z (grey)
  belt_1         a floor conveyor 4 m along x, 0.8 m wide and 0.3 m high;
                 its collision set on game material 5, "ConveyorBelt"
  ladder_1       a ladder 0.45 m wide and 3 m high: two rails and ten rungs
                 0.3 m apart; magic vertex 1 its top, 2 the foot of the
                 rails, 3 their top (3 m above 2)
  wire_1         a cable 1 cm thick and 1 m long along +y (black)
  cabinet_1      a filing cabinet 0.9 x 0.5 x 1.2 m (grey); magic vertex 0
                 the middle of its front at the floor; two magic objects
                 "drawer" (TASKTYPE_DRAWER) 5 cm behind its front, 0.35 m and
                 0.85 m up
  drawer_1       a drawer front 0.8 x 0.45 x 0.4 m about its origin (grey)
  tank_1         a water tank 2 x 2 x 3 m (steel) with a fixed ladder up its
                 front: the ladder's rails and rungs (ladder_1's, the rails
                 at the origin, 0.2 m before the tank) are part of its mesh;
                 a magic object "ladder" (TASKTYPE_LADDER, model ladder_1)
                 at the ladder's foot, facing +y
  yard_1         a yard's concrete apron 60 x 50 m and 0.2 m thick, its top
                 at the origin (material 3, concrete)

Meshes and the package are made with `tessavoor-tool makemesh`, `makemtp`
and archived with `pack`, through make_sample_models.package().

Usage: scripts/make_objects_package.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sample_models as models  # noqa: E402

ROOT = models.ROOT
CM = 40.96

# Texture slots in the package's texture table, in the order of TEXTURES.
TEXTURES = [("pine", (214, 176, 104)), ("oak", (120, 78, 40)), ("steel", (150, 156, 162)),
            ("desk", (70, 72, 78)), ("screen", (20, 60, 90)), ("lit", (40, 200, 60)), ("litdark", (16, 90, 28)),
            ("unlit", (210, 40, 30)), ("unlitdark", (100, 20, 14)), ("charred", (22, 20, 18)),
            ("padgrey", (128, 128, 132)), ("padopen", (60, 60, 64)), ("camgrey", (176, 178, 172)),
            ("lensglass", (24, 26, 30)), ("alarmlit", (255, 40, 24)), ("alarmdark", (96, 18, 14)),
            ("silver", (200, 204, 210)), ("genpaint", (52, 96, 58)), ("radioblack", (34, 32, 30)),
            ("elevyellow", (232, 188, 16)), ("indamber", (255, 170, 0)), ("beltrubber", (40, 40, 44)),
            ("cabgrey", (110, 116, 120)), ("concrete", (118, 116, 110))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}


def door_leaf(slot):
    """A leaf 0.98 x 0.04 x 1.99 m from its hinge at the origin along +x, 1 cm off the floor."""
    return models.box_between((0, -2 * CM, CM), (98 * CM, 2 * CM, 200 * CM), slot=slot,
                              extra=["collision 3", "mvtx %g 0 4096 -1" % (85 * CM)])


def switch_plate(slot, depth=5 * CM):
    """The switch plate, 10 cm wide and 15 cm high, `depth` out of the wall (its back at y -2.5 cm)."""
    return models.box_between((-5 * CM, -2.5 * CM, -7.5 * CM), (5 * CM, depth - 2.5 * CM, 7.5 * CM), slot=slot,
                              extra=["mvtx 0 %g 0 -1" % (depth - 2.5 * CM)])


def terminal():
    """The desk and its monitor as one mesh: two boxes, the monitor on texture slot 1."""
    desk = models.box_between((-60 * CM, -35 * CM, 0), (60 * CM, 35 * CM, 75 * CM), slot=0)
    screen = models.box_between((-25 * CM, -10 * CM, 75 * CM), (25 * CM, 0, 115 * CM), slot=1)
    return merge([desk, screen], ["collision 3", "mvtx 0 %g 0 -1" % (35 * CM), "mvtx 0 %g %g -1" % (35 * CM, 75 * CM)])


def merge(meshes, extra):
    """One rigid mesh of several box meshes, each keeping its own group."""
    lines, faces, groups, base, first = ["kind rigid"], [], [], 0, 0
    for mesh in meshes:
        count = 0
        for line in mesh.splitlines():
            words = line.split()
            if not words:
                continue
            if words[0] == "vertex":
                lines.append(line)
                count += 1
            elif words[0] == "face":
                faces.append("face %d %d %d" % tuple(base + int(w) for w in words[1:4]))
            elif words[0] == "group":
                groups.append("group %s %d %s" % (words[1], first + int(words[2]), words[3]))
        first += sum(1 for line in mesh.splitlines() if line.startswith("face"))
        base += count
    return "\n".join(lines + faces + groups + list(extra)) + "\n"


def alarm_light(dome_depth):
    """The light's base on the wall (its back at y 0) and its dome before it, on slot 1; the
    reflector's magic object in the dome's middle, turning about +z, its front +y."""
    base = models.box_between((-8 * CM, 0, -8 * CM), (8 * CM, 6 * CM, 8 * CM), slot=0)
    dome = models.box_between((-6 * CM, 6 * CM, -6 * CM), (6 * CM, (6 + dome_depth) * CM, 6 * CM), slot=1)
    extra = ["mvtx 0 %g 0 -1" % (6 * CM)]
    if dome_depth > 5:
        extra.append("magic alrefl 0 %g 0 1 0 0 0 1 0" % ((6 + dome_depth / 2) * CM))
    return merge([base, dome], extra)


def camera_head():
    """The housing about its pivot and the dark lens glass at its front."""
    housing = models.box_between((-5 * CM, -8 * CM, -5 * CM), (5 * CM, 19 * CM, 5 * CM), slot=0)
    glass = models.box_between((-3 * CM, 19 * CM, -3 * CM), (3 * CM, 20 * CM, 3 * CM), slot=1)
    return merge([housing, glass], ["collision 3", "mvtx 0 0 0 -1", "mvtx 0 %g 0 -1" % (20 * CM)])


def lift_car():
    """The goods-lift car about its origin at the floor's middle: the floor and the back and side walls."""
    floor = models.box_between((-100 * CM, -100 * CM, 0), (100 * CM, 100 * CM, 10 * CM), slot=0)
    back = models.box_between((-100 * CM, -100 * CM, 10 * CM), (100 * CM, -95 * CM, 220 * CM), slot=0)
    west = models.box_between((-100 * CM, -95 * CM, 10 * CM), (-95 * CM, 100 * CM, 220 * CM), slot=0)
    east = models.box_between((95 * CM, -95 * CM, 10 * CM), (100 * CM, 100 * CM, 220 * CM), slot=0)
    return merge([floor, back, west, east], ["collision 3"])


def fan():
    """The hub and two crossed blades about the turning axis +z."""
    hub = models.box_between((-10 * CM, -10 * CM, -5 * CM), (10 * CM, 10 * CM, 5 * CM), slot=0)
    blade_x = models.box_between((-50 * CM, -6 * CM, -0.5 * CM), (50 * CM, 6 * CM, 0.5 * CM), slot=0)
    blade_y = models.box_between((-6 * CM, -50 * CM, -0.5 * CM), (6 * CM, 50 * CM, 0.5 * CM), slot=0)
    return merge([hub, blade_x, blade_y], ["collision 3"])


def ladder_parts():
    """Two rails 0.45 m apart and ten rungs 0.3 m apart, the first 0.3 m up, about the origin."""
    rails = [models.box_between((x - 2 * CM, -2 * CM, 0), (x + 2 * CM, 2 * CM, 300 * CM), slot=0)
             for x in (-22.5 * CM, 22.5 * CM)]
    rungs = [models.box_between((-20.5 * CM, -1.5 * CM, 30 * k * CM - 1.5 * CM),
                                (20.5 * CM, 1.5 * CM, 30 * k * CM + 1.5 * CM), slot=0) for k in range(1, 11)]
    return rails + rungs


def ladder():
    """The ladder on its own, its magic vertices at the foot and the top of its rails."""
    return merge(ladder_parts(), ["collision 3", "mvtx 0 0 0 -1", "mvtx 0 0 %g -1" % (300 * CM), "mvtx 0 0 0 -1",
                                 "mvtx 0 0 %g -1" % (300 * CM)])


def tank():
    """The tank behind its ladder: its front face 0.2 m behind the rails, the ladder's magic object at the foot."""
    body = models.box_between((-100 * CM, -220 * CM, 0), (100 * CM, -20 * CM, 300 * CM), slot=0)
    return merge([body] + ladder_parts(), ["collision 3", "magic ladder 0 0 0 1 0 0 0 1 0"])


def cabinet():
    """The carcass with its two drawers' magic objects on its front, facing +y."""
    extra = ["collision 3", "mvtx 0 %g 0 -1" % (25 * CM)]
    extra += ["magic drawer 0 %g %g 1 0 0 0 1 0" % (20 * CM, z * CM) for z in (35, 85)]
    return models.box_between((-45 * CM, -25 * CM, 0), (45 * CM, 25 * CM, 120 * CM), slot=0, extra=extra)


# (model name, mesh, texture slots of the mesh's groups)
MODELS = [
    ("dr_hinge_1", door_leaf(0), ["oak"]),
    ("dr_slide_1", door_leaf(0), ["steel"]),
    ("terminal_1", terminal(), ["desk", "screen"]),
    ("360_15_1", switch_plate(0), ["lit"]),
    ("360_16_1", switch_plate(0, 3 * CM), ["litdark"]),
    ("360_17_1", switch_plate(0), ["unlit"]),
    ("360_18_1", switch_plate(0, 3 * CM), ["unlitdark"]),
    ("360_19_1", switch_plate(0, 2 * CM), ["charred"]),
    ("crate_1", models.box_between((-50 * CM, -50 * CM, 0), (50 * CM, 50 * CM, 100 * CM), slot=0,
                                   extra=["collision 3", "mvtx 0 0 %g -1" % (50 * CM)]), ["pine"]),
    ("crate_d_1", models.box_between((-50 * CM, -50 * CM, 0), (50 * CM, 50 * CM, 25 * CM), slot=0,
                                     extra=["collision 3", "mvtx 0 0 %g -1" % (12.5 * CM)]), ["charred"]),
    ("codepad_1", models.box_between((-15 * CM, 0, 80 * CM), (15 * CM, 10 * CM, 120 * CM), slot=0,
                                     extra=["mvtx 0 0 0 -1", "mvtx 0 %g %g -1" % (10 * CM, 100 * CM)]), ["padgrey"]),
    ("codepad_d_1", models.box_between((-15 * CM, 0, 80 * CM), (15 * CM, 4 * CM, 120 * CM), slot=0,
                                       extra=["mvtx 0 0 0 -1", "mvtx 0 %g %g -1" % (4 * CM, 100 * CM)]),
     ["padopen"]),
    ("335_01_1", merge([models.box_between((-6 * CM, 0, -6 * CM), (6 * CM, 2 * CM, 6 * CM), slot=0),
                        models.box_between((-2 * CM, 2 * CM, -2 * CM), (2 * CM, 32 * CM, 2 * CM), slot=0)],
                       ["mvtx 0 %g %g -1" % (32 * CM, -7 * CM)]), ["camgrey"]),
    ("335_02_1", camera_head(), ["camgrey", "lensglass"]),
    ("335_03_1", models.box_between((-5 * CM, -8 * CM, -4 * CM), (5 * CM, 4 * CM, 4 * CM), slot=0,
                                    extra=["mvtx 0 0 0 -1", "mvtx 0 %g 0 -1" % (4 * CM)]), ["charred"]),
    ("alarml_on_1", alarm_light(10), ["camgrey", "alarmlit"]),
    ("alarml_off_1", alarm_light(10), ["camgrey", "alarmdark"]),
    ("alarml_d_1", alarm_light(3), ["camgrey", "charred"]),
    ("alrefl_1", models.box_between((-5 * CM, -0.5 * CM, -4 * CM), (5 * CM, 0.5 * CM, 4 * CM), slot=0,
                                    extra=["mvtx 0 %g 0 -1" % (6 * CM)]), ["silver"]),
    ("gen_1", models.box_between((-80 * CM, -40 * CM, 0), (80 * CM, 40 * CM, 110 * CM), slot=0,
                                 extra=["collision 3", "mvtx 0 0 %g -1" % (55 * CM)]), ["genpaint"]),
    ("gen_d_1", models.box_between((-80 * CM, -40 * CM, 0), (80 * CM, 40 * CM, 70 * CM), slot=0,
                                   extra=["collision 3", "mvtx 0 0 %g -1" % (35 * CM)]), ["charred"]),
    ("radio_1", models.box_between((-15 * CM, -6 * CM, 0), (15 * CM, 6 * CM, 18 * CM), slot=0,
                                   extra=["collision 3", "mvtx 0 0 %g -1" % (9 * CM)]), ["radioblack"]),
    ("radio_d_1", models.box_between((-15 * CM, -6 * CM, 0), (15 * CM, 6 * CM, 6 * CM), slot=0,
                                     extra=["collision 3", "mvtx 0 0 %g -1" % (3 * CM)]), ["radioblack"]),
    ("lift_1", lift_car(), ["steel"]),
    ("elev_1", models.box_between((-100 * CM, -100 * CM, 0), (100 * CM, 100 * CM, 220 * CM), slot=0,
                                  extra=["collision 3"]), ["elevyellow"]),
    ("elind_on_1", models.box_between((-10 * CM, 0, -5 * CM), (10 * CM, 3 * CM, 5 * CM), slot=0), ["indamber"]),
    ("elind_off_1", models.box_between((-10 * CM, 0, -5 * CM), (10 * CM, 3 * CM, 5 * CM), slot=0), ["padopen"]),
    ("fan_1", fan(), ["camgrey"]),
    ("belt_1", models.box_between((-200 * CM, -40 * CM, 0), (200 * CM, 40 * CM, 30 * CM), slot=0,
                                  extra=["collision 5"]), ["beltrubber"]),
    ("ladder_1", ladder(), ["steel"]),
    ("wire_1", models.box_between((-0.5 * CM, 0, -0.5 * CM), (0.5 * CM, 100 * CM, 0.5 * CM), slot=0),
     ["radioblack"]),
    ("cabinet_1", cabinet(), ["cabgrey"]),
    ("drawer_1", models.box_between((-40 * CM, -40 * CM, -20 * CM), (40 * CM, 5 * CM, 20 * CM), slot=0,
                                    extra=["collision 3"]), ["cabgrey"]),
    ("tank_1", tank(), ["steel"]),
    # The yard's ground: a concrete apron 60 x 50 m and 0.2 m thick, its top at the origin.
    ("yard_1", models.box_between((-3000 * CM, -2500 * CM, -20 * CM), (3000 * CM, 2500 * CM, 0), slot=0,
                                  extra=["collision 3"]), ["concrete"]),
]


def description():
    """The package description: the textures, the meshes (one per model), one GTT entry per
    texture and the models binding their meshes' slots."""
    lines = ["# The usable objects' package: doors, a terminal, a switch in its five",
             "# models, an exploding crate, a code pad, a security camera, an alarm light,",
             "# a generator, a radio, lift and elevator cars, a fan, a belt, a ladder, a",
             "# wire, a cabinet, a water tank with its ladder and a yard's concrete apron",
             "# (scripts/make_objects_package.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % mesh_name(name) for name, _, _ in MODELS]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    lines += ["model %s %d %s" % (name, k, " ".join(str(SLOT[s]) for s in slots))
              for k, (name, _, slots) in enumerate(MODELS)]
    return "\n".join(lines) + "\n"


def mesh_name(model):
    """The mesh file of a model: its name without the level suffix."""
    return model[:-2] if model.endswith("_1") else model


def make(tool):
    models.package(tool, os.path.join("levels", "objects"), "objects", description(),
                   [(mesh_name(name), mesh) for name, mesh, _ in MODELS], TEXTURES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_objects_package: no tessavoor-tool at %s" % tool)
    make(tool)
    print("wrote", os.path.join("data", "levels", "objects", "objects.mtp"), "and its archives")


if __name__ == "__main__":
    main()
