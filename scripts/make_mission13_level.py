#!/usr/bin/env python3
"""Makes mission 13, the house in the rain: a house front with three glass
panes on the terrain sample, with rain, insects, birds, falling leaves and
the sample car, a rifleman facing the house.

  levels/house/house.mtp        the house's package (models/house.res and
                                textures/house.res, sources in src/); every
                                model stands on its origin, +z up, units of
                                1/4096 m:
    housefront_1  the front of a one-storey house: a brick wall 9 m wide,
                  0.3 m thick and 3.2 m high, its origin at the middle of its
                  foot on the street side, the wall running back along +y;
                  three windows 1.2 m wide and 1.4 m high, their sills 1.0 m
                  above the ground, their middles 3 m apart (x -3, 0 and 3 m).
                  Magic objects: three "glasspane" in the windows' middles,
                  each turned so that the pane's own z axis (its normal)
                  faces the street (-y)
    glasspane_1   a pane of window glass 1.2 m x 1.4 m in its own x-y plane,
                  its two faces of two triangles each (the shards are cut
                  from them), blended, with a collision set of glass
                  (material 4)
    leafbranch_1  the generator: a bare branch 1.5 m long, 6 cm thick
    leaf_1        a falling leaf: a 6 cm x 4 cm blade, both faces
    110_02_1      the RPG-7's rocket (PG-7V): 0.93 m, the warhead 85 mm
                  across, the motor 40 mm, a cross of tail fins; along +y,
                  its origin at its centre of mass, magic vertex 0 the nose
    700_10_1      a pod-fired 70 mm rocket, 1.4 m long, laid out the same way
  missions/m13/mission.qsc      the definition (id 13, "Level13"; in the
                                single-player order, missions/list.qsc): the car's package as
                                the location, the house's as the level's
  missions/m13/objects.qsc      the level: the terrain sample (ground, sky,
                                light), the house front (EditRigidObj_40) on
                                the flat east plain 15 m north of the
                                rifleman, and in the Dynamic 30:
                                the player (level id 0, a rifleman with the
                                rifle drawn and an RPG-7 with two rockets)
                                facing north (+y) at the middle window,
                                the sample car (Car_31) parked 6 m east of
                                him, facing north, the rain (RainEffect_34:
                                rain, drops from 50 m to 20 m, white, alpha
                                0.3125, density 4), a swarm of 60 midges
                                (MosquitoSwarm_35, 1.5 m across, drawn to
                                40 m) by the house's east corner, a flock of
                                12 crows (BirdFlock_36, 30 m radius, drawn to
                                300 m) above it, and the leaf generator
                                (SimpointObjGenerator_37) on the house's
                                west end dropping a 1.5 g leaf every 2 s,
                                each living 10 s; the mission's objective
                                (wreck the car, DefineComputerObjective_41),
                                HQ's messages (StatusMessage_42, 43) and
                                the score targets; the level flow
                                (LevelFlow_33) at noon, complete when the car
                                is wrecked, failed when the rifleman dies
  missions/m13/heightmaps/heightmaps.res, textures/*.tex   the terrain
                                sample's grids and textures, copied byte for
                                byte
  missions/m13/launcher.txt     a drive text (world --drive 0,...) for the
                                rifleman with the RPG-7 drawn: he kneels (the
                                launcher's firing position, its tube at about
                                1 m, below the car's 1.45 m roof) and turns in
                                a third of a second to face the car's middle
                                (the heading from his place to the car's);
                                then he holds still
  missions/m13/sounds/          the three glass-crush sounds "glass_crush_1"
                                to "_3" a burst plays (each 0.7 s: a crack
                                and tinkling shards, three seeds)
  the images (.qvm) of the three scripts

Usage: scripts/make_mission13_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_mission20_level.py (the car's
package); the results are committed, and a second run writes the same bytes.
"""
import argparse
import math
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402
import make_mission20_level as m20  # noqa: E402
import make_sample_models as models  # noqa: E402
import make_sample_sounds as snd  # noqa: E402

DATA = models.DATA
M = m20.M

TEXTURES = [("brick", (150, 72, 52)), ("frame", (235, 232, 222)), ("windowglass", (190, 215, 225, 96)),
            ("bark", (92, 70, 48)), ("leaf", (196, 120, 36)), ("warhead", (86, 96, 70)), ("motor", (60, 62, 66))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}

WALL_HALF = 4.5         # the wall's half width
WALL_DEPTH = 0.3
WALL_HEIGHT = 3.2
WINDOWS = (-3.0, 0.0, 3.0)   # the windows' middles along x
WINDOW_HALF_W = 0.6
SILL = 1.0
WINDOW_TOP = 2.4
PANE_Z = (SILL + WINDOW_TOP) / 2

# Places on the terrain sample's flat east plain (world units), as mission 20's car.
X0, Y0 = m20.CAR_X, m20.CAR_Y
HOUSE_Y = Y0 + 15 * M
CAR_AT = (X0 + 6 * M, Y0 + 4 * M)
HOUSE_ID, DYNAMIC_ID, STATIC_ID, FLOW_ID = 40, 30, 39, 33
TURN_STEPS = 10          # the launcher's turn towards the car, steps
CAR_ID, RAIN_ID, SWARM_ID, FLOCK_ID, GENERATOR_ID = 31, 34, 35, 36, 37


def quads_solid(parts):
    """One mesh's quads of several boxes (lo, hi in metres, texture name), with their middles."""
    pieces = []
    for lo, hi, name in parts:
        lo_u = [v * M for v in lo]
        hi_u = [v * M for v in hi]
        pieces.append((m20.box(lo_u, hi_u, SLOT[name]), [(lo_u[i] + hi_u[i]) / 2 for i in range(3)]))
    return pieces


def house_front():
    """The wall around the three window openings, and white frames in the openings' reveals."""
    parts = [((-WALL_HALF, 0, 0), (WALL_HALF, WALL_DEPTH, SILL), "brick"),
             ((-WALL_HALF, 0, WINDOW_TOP), (WALL_HALF, WALL_DEPTH, WALL_HEIGHT), "brick")]
    edges = [-WALL_HALF]
    for x in WINDOWS:
        edges += [x - WINDOW_HALF_W, x + WINDOW_HALF_W]
    edges.append(WALL_HALF)
    for k in range(0, len(edges), 2):
        parts.append(((edges[k], 0, SILL), (edges[k + 1], WALL_DEPTH, WINDOW_TOP), "brick"))
    for x in WINDOWS:
        parts.append(((x - WINDOW_HALF_W - 0.05, -0.03, SILL - 0.08), (x + WINDOW_HALF_W + 0.05, 0.06, SILL),
                      "frame"))
    magic = ["magic glasspane %g %g %g 1 0 0 0 0 1" % (x * M, WALL_DEPTH / 2 * M, PANE_Z * M) for x in WINDOWS]
    return m20.merge(quads_solid(parts), ["collision 3"] + magic)


def flat_pane(half_x, half_y, slot, flags, material):
    """A flat piece in its own x-y plane, both faces (two triangles each), its normal +z in front."""
    corners = [(-half_x, -half_y), (half_x, -half_y), (half_x, half_y), (-half_x, half_y)]
    lines = ["kind rigid"]
    for nz in (1.0, -1.0):
        for k, (x, y) in enumerate(corners):
            u, v = ((0, 0), (1, 0), (1, 1), (0, 1))[k]
            lines.append("vertex %.6g %.6g 0 0 0 %g %g %g" % (x * M, y * M, nz, u, v))
    # Clockwise seen from the side the normal points to.
    faces = ["face 0 2 1", "face 0 3 2", "face 4 5 6", "face 4 6 7"]
    group = "group %d 0 4" % slot + (" flags %d" % flags if flags else "")
    return "\n".join(lines + faces + [group, "collision %d" % material]) + "\n"


def branch():
    return m20.merge(quads_solid([((-0.03, -0.75, -0.03), (0.03, 0.75, 0.03), "bark")]), ["collision 3"])


def rocket(warhead, motor, fin_span):
    """A rocket along +y, its origin at its centre of mass: the warhead (width, front, back in metres)
    ahead of the motor tube (width, front, back) and a cross of fins at its tail; magic vertex 0 is
    the nose's tip, where it meets what it hits."""
    w, front, back = warhead
    mw, mfront, mback = motor
    parts = [((-w / 2, back, -w / 2), (w / 2, front, w / 2), "warhead"),
             ((-mw / 2, mback, -mw / 2), (mw / 2, mfront, mw / 2), "motor"),
             ((-fin_span / 2, mback, -0.002), (fin_span / 2, mback + 0.08, 0.002), "motor"),
             ((-0.002, mback, -fin_span / 2), (0.002, mback + 0.08, fin_span / 2), "motor")]
    return m20.merge(quads_solid(parts), ["collision 3", "mvtx 0 %g 0 -1" % (front * M)])


MODELS = [
    ("housefront_1", house_front, ["brick", "frame"]),
    ("glasspane_1", lambda: flat_pane(WINDOW_HALF_W, (WINDOW_TOP - SILL) / 2, SLOT["windowglass"], 4, 4),
     ["windowglass"]),
    ("leafbranch_1", branch, ["bark"]),
    ("leaf_1", lambda: flat_pane(0.03, 0.02, SLOT["leaf"], 0, 3), ["leaf"]),
    # The RPG-7's rocket: 0.93 m long, its warhead 85 mm across (0.36 m of it), the sustainer's
    # tube 40 mm across, four fins 0.16 m across at the tail; the centre of mass 0.42 m behind the
    # nose, in the warhead's base.
    ("110_02_1", lambda: rocket((0.085, 0.42, 0.06), (0.04, 0.06, -0.51), 0.16), ["warhead", "motor"]),
    # A pod-fired 70 mm air-to-ground rocket: 1.4 m long, its warhead 70 mm across (0.4 m of it),
    # its motor as wide, the fins 0.2 m across; the centre of mass 0.6 m behind the nose.
    ("700_10_1", lambda: rocket((0.07, 0.6, 0.2), (0.07, 0.2, -0.8), 0.2), ["warhead", "motor"]),
]


def description():
    lines = ["# The house's package: a house front with three windows, their glass panes, a branch,",
             "# a leaf and two rockets (scripts/make_mission13_level.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % name[:-2] for name, _, _ in MODELS]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    lines += ["model %s %d %s" % (name, k, " ".join(str(s) for s in range(len(TEXTURES))))
              for k, (name, _, _) in enumerate(MODELS)]
    return "\n".join(lines) + "\n"


def level(tool):
    """The terrain level with the house, the car, the weather, the animals, the generator and the
    rifleman; heights from the ground under each."""
    wx = [(X0 + x * M, HOUSE_Y) for x in (-WALL_HALF, 0.0, WALL_HALF)]
    car_wheels = [(CAR_AT[0] + x * M, CAR_AT[1] + y * M)
                  for x, y in ((-m20.WHEEL_X, m20.WHEEL_Y), (m20.WHEEL_X, m20.WHEEL_Y),
                               (-m20.WHEEL_X, -m20.WHEEL_Y), (m20.WHEEL_X, -m20.WHEEL_Y))]
    heights = m20.ground_heights(tool, wx + car_wheels + [(X0, Y0)])
    # The wall stands on its lowest foot point (it sinks into the ground where that rises).
    house_z = min(heights[:3])
    car_z = max(heights[3:7]) - m20.GROUND * M
    player_z = heights[7]
    with open(os.path.join(DATA, m20.TERRAIN_OBJECTS)) as source:
        terrain = source.read()
    declarations = [
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", '
        '"String16",\n  "RenderGroup", "Int32", "Protect from shadows", "bool8", '
        '"Excluded from clipping against portals", "bool8");\n',
        'Task_DeclareParameters("Car", "Position", "ObjectPos", "Orientation", "Real32x9", "Original Thrust", '
        '"Real32",\n  "Speed", "Real32x3", "Model", "String16", "Collision detection", "bool8", "Force Z", "bool8");\n',
        'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", '
        '"String16", "Team", "Int32",\n  "Weapon", "VarString", "1st Person Model", "String16");\n',
        'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", '
        '"Mapcomputer unavailable expression",\n  "VarString");\n',
        'Task_DeclareParameters("RainEffect", "Is Rain", "bool8", "Traceline start", "Real32", "Traceline end", '
        '"Real32",\n  "Rain Colour", "RGB", "Rain Alpha", "Real32", "Density", "Int32", "Is Active", "VarString");\n',
        'Task_DeclareParameters("MosquitoSwarm", "Position", "ObjectPos", "Radius (meter)", "Real32",\n'
        '  "Cutoff Distance (meter)", "Real32", "Individuals (max 100)", "Int32");\n',
        'Task_DeclareParameters("BirdFlock", "Position", "ObjectPos", "Radius (meter)", "Real32",\n'
        '  "Cutoff Distance (meter)", "Real32", "Individuals (max 100)", "Int32");\n',
        'Task_DeclareParameters("SimpointObjGenerator", "Position", "ObjectPos", "Orientation", "Real32x9",\n'
        '  "Generator Model", "String16", "SimpointObj Model", "String16", "Coll Sound", "String16",\n'
        '  "SimpointObj lifetime", "Int32", "SimpointObj add frequency", "Int32", "Air resistance", "Real32",\n'
        '  "Bounce factor", "Real32", "Mass", "Real32", "Velocity", "Real32x3", "Rotation velocity", '
        '"Real32x3");\n',
        'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", '
        '"VarString",\n  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", '
        '"Real32");\n',
    ]
    house = ('Task_New(%d, "Static", "",\n  Task_New(%d, "EditRigidObj", "House front", %.0f, %.0f, %.1f, 0, 0, 0, '
             '"housefront_1", 5, FALSE, FALSE));\n') % (STATIC_ID, HOUSE_ID, X0, HOUSE_Y, house_z)
    weapons = ("Human_AddWeapon(WEAPON_ID_RIFLE) + Human_AddWeapon(WEAPON_ID_RPG7) + "
               "Human_AddAmmo(AMMO_ID_556X45, 60) + Human_AddAmmo(AMMO_ID_PG7V, 2)")
    tasks = [
        '  Task_New(0, "HumanPlayer", "Rifleman", %.0f, %.0f, %.1f, 0, "velko_1", 0,\n    "%s", "000_01_1",\n'
        '    Task_New(-1, "HumanPlayerInput", "Input", "", ""))' % (X0, Y0, player_z, weapons),
        '  Task_New(%d, "Car", "Parked car", %.0f, %.0f, %.1f, 0, 0, 0, 0, 0, 0, 0, "car_1",\n'
        '    TRUE, FALSE)' % (CAR_ID, CAR_AT[0], CAR_AT[1], car_z),
        '  Task_New(%d, "RainEffect", "Rain", TRUE, 50, 20, 1, 1, 1, 0.3125, 4, "1")' % RAIN_ID,
        # Midges by the east corner, 1.5 m above the ground.
        '  Task_New(%d, "MosquitoSwarm", "Midges", %.0f, %.0f, %.1f, 0.75, 40, 60)' % (
            SWARM_ID, X0 + (WALL_HALF + 1.5) * M, HOUSE_Y - 1.0 * M, house_z + 1.5 * M),
        # Crows circling 25 m above the house.
        '  Task_New(%d, "BirdFlock", "Crows", %.0f, %.0f, %.1f, 30, 300, 12)' % (
            FLOCK_ID, X0, HOUSE_Y + 10 * M, house_z + 25 * M),
        # The branch above the west end of the wall: a leaf every 2 s, living 10 s (30 steps a
        # second), 1.5 g, falling slowly (air resistance), hardly bouncing.
        '  Task_New(%d, "SimpointObjGenerator", "Leaves", %.0f, %.0f, %.1f, 0, 0, 0, "leafbranch_1", "leaf_1", "",\n'
        '    300, 2, 0.9, 0.1, 0.0015, 0, 0, -0.5, 0.3, 0.2, 0.5)' % (
            GENERATOR_ID, X0 - (WALL_HALF - 0.5) * M, HOUSE_Y - 0.5 * M, house_z + (WALL_HEIGHT + 0.4) * M),
    ]
    text = ("// Mission 13: the house in the rain on the terrain sample (scripts/make_mission13_level.py).\n" +
            terrain + "".join(declarations) + house + 'Task_New(%d, "Dynamic", "",\n' % DYNAMIC_ID +
            ",\n".join(tasks) + ");\n" +
            logic())
    return text


# The mission's end: the parked car wrecked (a rocket into it, or enough
# rounds); its failure: the rifleman dead (the car's own blast reaches 7.5 m).
COMPLETE = "Car_31.isExploded != 0"
FAILED = "HumanPlayer_0.isDead != 0"


def logic():
    """The objective, HQ's messages, the score targets and the level flow."""
    where = "%.0f, %.0f, 4096" % (X0, Y0)
    return "".join(line + "\n" for line in [
        *campaign_objects.lines("DefineComputerObjective"),
        *campaign_objects.lines("StatusMessage"),
        *campaign_objects.lines("MissionScoreSettings"),
        "// The one objective: wreck the parked car and live through its blast.",
        'Task_New(41, "DefineComputerObjective", "Objectives", "",',
        '  "m13_wreck_car", %d, "%s", "%s", "", -1, "", "");' % (CAR_ID, COMPLETE, FAILED),
        "// HQ's briefing from the fifth tick; the reason of a failure; each once.",
        'Task_New(42, "StatusMessage", "HQ briefing", %s, "LevelFlow_%d.nTick >= 5",' % (where, FLOW_ID),
        '  "m13_hq_briefing1, m13_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 5.0);',
        'Task_New(43, "StatusMessage", "Killed", %s, "%s",' % (where, FAILED),
        '  "m13_failed_killed", "STATUSSCREEN:note.spr", "", 1, 6.0);',
        "// The score targets of the three ranks: time in seconds, times spotted,",
        "// loads, health and accuracy in percent.",
        'Task_New(44, "MissionScoreSettings", "Score",',
        '  180, 5, 10, 25, 10,',
        '  90, 2, 5, 50, 25,',
        '  30, 0, 2, 75, 50);',
        'Task_New(%d, "LevelFlow", "Flow", %.0f, %.0f, 4096, 12.0, "%s", "%s", FALSE, 0);' % (
            FLOW_ID, X0, Y0, COMPLETE, FAILED),
    ])


def launcher_drive():
    """Kneel, then turn right on the spot to face the car: the turn channel (0) turns the player by
    the value times pi radians a step, so ten steps of heading / (10 pi) give the heading."""
    dx, dy = CAR_AT[0] - X0, CAR_AT[1] - Y0
    turn = math.atan2(dx, dy) / (TURN_STEPS * math.pi)
    return ("# Mission 13's rifleman (level id 0) with the RPG-7 drawn takes aim at the parked car\n"
            "# (scripts/make_mission13_level.py): LowerStance (38) kneels, then he turns right to face\n"
            "# the car's middle, %.1f degrees from north, and holds. Channel 13 is always -1.\n"
            "5 13=-1\n1 38=1 13=-1\n%d 0=%.6f 13=-1\n30 13=-1\n") % (
                math.degrees(math.atan2(dx, dy)), TURN_STEPS, turn)


MISSION = """// Mission 13: a house front in the rain (scripts/make_mission13_level.py).
DefineMission(13, "H", "R", "N", "X",
              "House in the Rain",
              "Wreck the car parked by the house front with the RPG-7, and keep clear of its blast.",
              "Noon",
              "missions/m13",
              "levels/car",
              "levels/house",
              "car",
              "house",
              "mission13.spr");
"""


def make_sounds(tool):
    """The three crush sounds through makesound, the archive through pack, the definitions' script."""
    folder = os.path.join("missions", "m13", "sounds")
    os.makedirs(os.path.join(DATA, folder), exist_ok=True)
    members, lines = [], []
    with tempfile.TemporaryDirectory() as work:
        for k in (1, 2, 3):
            name = "glass_crush_%d" % k
            source = os.path.join(work, name + "_pcm.wav")
            snd.riff(source, 1, snd.RATE, [(s,) for s in snd.to_pcm(snd.glass_break(1300 + k), 0.8)])
            sample = os.path.join(work, name + ".wav")
            snd.run([tool, "makesound", source, sample], DATA)
            members.append("LOCAL:%s/%s.wav=%s" % (folder, name, sample))
            lines.append('DefineSound("%s", "%s", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, -1, -1, -1, '
                         '%8.08f, FALSE);\n' % (name, name, 0, 0, 0, 0.8, 2.0, 60.0, -1.0))
        snd.run([tool, "pack", "--format", "ires", os.path.join(folder, "sounds.res")] + members, DATA)
    m20.write(os.path.join(folder, "sounds.qsc"), "".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission13_level: no tessavoor-tool at %s" % tool)
    models.package(tool, os.path.join("levels", "house"), "house", description(),
                   [(name[:-2], make()) for name, make, _ in MODELS], TEXTURES)
    folder = os.path.join("missions", "m13")
    for name in (os.path.join("heightmaps", "heightmaps.res"), os.path.join("textures", "grass.tex"),
                 os.path.join("textures", "rock.tex"), os.path.join("textures", "clouds.tex")):
        target = os.path.join(DATA, folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(DATA, "levels", "terrain", name), target)
    make_sounds(tool)
    m20.write(os.path.join(folder, "mission.qsc"), MISSION)
    m20.write(os.path.join(folder, "objects.qsc"), level(tool))
    m20.write(os.path.join(folder, "launcher.txt"), launcher_drive())
    for script in ("mission", "objects", os.path.join("sounds", "sounds")):
        models.run(tool, "compile", os.path.join(folder, script + ".qsc"))
        listing = os.path.join(DATA, folder, script + ".qas")
        if os.path.exists(listing):
            os.remove(listing)
    print("wrote", os.path.join("data", "levels", "house", "house.mtp"), "and", os.path.join("data", folder))


if __name__ == "__main__":
    main()
