#!/usr/bin/env python3
"""Makes mission 14, the smoke field: the player on the terrain sample's flat
east plain with a smoke pot burning in front of him; the fence, the mine field
and the props are added by their own modules through the Level record below.

  levels/m14/m14.mtp            the mission's own package: the fence's, the
                                props', the train's (its van "wagon_1" with
                                the death zone "wagonzone" under its floor)
                                and the plane's models, from their
                                generators' model lists
  missions/m14/mission.qsc      the definition (id 14, "Level14"; in the
                                single-player order, missions/list.qsc): the car's package as the
                                location and levels/m14 as the level package
  missions/m14/objects.qsc      the level: the terrain sample (ground, sky,
                                light; its base map as level id 8, leaving 3
                                to the smoke), and in the Dynamic 30:
                                the player (level id 0, a rifleman with the
                                rifle) facing north (+y),
                                a smoke pot (Smoke_3) on the ground 6 m north
                                of him: 30 puffs a second of grey smoke rising
                                at 1 to 1.6 m/s from a disc 0.3 m across, each
                                living 3 s and fading over 1.5 s, growing from
                                0.4 m by 0.8 m a second;
                                the props, the rail with the shunter and its
                                van (Train_70, Train_71) and, in the Dynamic
                                90, the trainer (Plane_91), as their notes
                                below say;
                                the area round the radar mast (80), the
                                objectives (81), HQ's briefing and the failure
                                message (82, 83), the score targets (84); the
                                level flow (LevelFlow_33) at noon: complete at
                                the mast, failed when the player dies
  missions/m14/heightmaps/heightmaps.res, textures/*.tex   the terrain
                                sample's grids and textures, copied byte for
                                byte
  the images (.qvm) of the two scripts

Usage: scripts/make_mission14_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_mission20_level.py (the car's
package); the results are committed, and a second run writes the same bytes.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fence_models as fences  # noqa: E402
import make_mission20_level as m20  # noqa: E402
import make_mission21_level as m21  # noqa: E402
import make_plane_models as planes  # noqa: E402
import make_prop_models as prop_models  # noqa: E402
import make_sample_models as models  # noqa: E402
import make_train_models as train  # noqa: E402
import campaign_objects  # noqa: E402

DATA = models.DATA
M = m20.M

# The player's start on the terrain sample's flat east plain (world units), as mission 20's car.
X0, Y0 = m20.CAR_X, m20.CAR_Y
DYNAMIC_ID, FLOW_ID, SMOKE_ID, BASE_MAP_ID = 30, 33, 3, 8
SMOKE_AHEAD = 6.0       # metres north of the player
PACKAGE_FOLDER, PACKAGE = "levels/m14", "m14"

# The vehicles, all behind the player (south of him), out of his first view. A short straight
# rail 15 m behind him, east-west, 47 m long on the flat grass: the shunter (its head 24 m along)
# creeps at 6 km/h for 2 s, then rolls out over some 11 m; its track starts again every 22 s.
# Its van carries a death zone under its floor.
STATIC_ID, RAIL_ID, RAIL_WAYPOINT_IDS = 35, 60, 61
HEAD_ID, WAGON_ID, TRAIN_ANIM_ID = 70, 71, 72
RAIL = [(-2.0, -15.0), (21.5, -15.0), (45.0, -15.0)]     # metres from the player
RAIL_RISE = 1.0
TRAIN_START = 24.0
TRAIN_RUN_TICKS = 60
TRAIN_THRUST = 0.1               # of the shunter's 60 km/h
ZONE_MOUNT = (0.0, -5.0, 0.8)      # metres on the van: between its axles, under its floor
ZONE_HALF = (1.4, 3.8, 0.1)        # the zone's box: the van's width, 7.6 m of its length
# The trainer 1200 m south of the player, 150 m over the plain, flying north at 450 km/h: it
# comes up with its gear down, raises it at tick 1 and lowers it again at GEAR_DOWN_TICK; the bay
# doors open first and the gear drops once both report open. It passes over the player after
# some 10 s (300 steps), out of his view before.
PLANE_DYNAMIC_ID, PLANE_ID, PLANE_ANIM_ID = 90, 91, 92
PLANE_SOUTH, PLANE_HEIGHT = 1200.0, 150.0
GEAR_DOWN_TICK = 60
# The trainer's flight of scripts/make_plane_models.py (the gear up at tick 1, a gentle pull from
# tick 30 to GEAR_DOWN_TICK), then the gear lowered and a slight pull that holds the height
# against its drag.
PLANE_TRACK = planes.TRACK[:planes.TRACK.index((0, -0.3)) + 1] + [
    (32, GEAR_DOWN_TICK - 30), (0, -0.05), (6, 1), (32, 1), (6, -1), (32, 600)]


class Level:
    """The parts of mission 14's object script that the modules fill in: parameter declarations,
    tasks under the Dynamic and whole statements after it. Points whose ground height is wanted are
    asked for through ground(), which answers after the terrain tool has run."""

    def __init__(self, tool):
        self.tool = tool
        self.declarations = []
        self.dynamic = []
        self.after = []

    def declare(self, text):
        if text not in self.declarations:
            self.declarations.append(text)

    def ground(self, points):
        return m20.ground_heights(self.tool, points)


def add_player_and_smoke(level):
    player_z, smoke_z = level.ground([(X0, Y0), (X0, Y0 + SMOKE_AHEAD * M)])
    level.declare('Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", '
                  '"String16", "Team", "Int32",\n  "Weapon", "VarString", "1st Person Model", "String16");\n')
    level.declare('Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", '
                  '"Mapcomputer unavailable expression",\n  "VarString");\n')
    level.declare('Task_DeclareParameters("Smoke", "Position", "ObjectPos", "Alpha", "Angle", "Gamma", "Angle",\n'
                  '  "Number of Particles", "Int32", "Radius", "Real32", "Maximum Random Angle", "Angle",\n'
                  '  "Minimum Velocity", "Real32", "Maximum Velocity", "Real32", "Colour", "RGB", '
                  '"Life Time", "Real32",\n'
                  '  "Fade Time", "Real32", "Fade Mode", "Int32", "Sprite index", "Int32", '
                  '"Particle Size", "Real32",\n'
                  '  "Particle Size Delta", "Real32", "Minimum Rotation Speed", "Angle", '
                  '"Maximum Rotation Speed", "Angle",\n'
                  '  "Intensity", "Real32", "Gravity factor", "Real32", "Initial generate factor value", '
                  '"Real64",\n'
                  '  "Generate factor", "VarString", "Move Particles", "bool8", "View cutoff", "Real32", '
                  '"Do Damage", "bool8",\n'
                  '  "Damage Per Sec", "Real32", "Damage Radius (m)", "Real32");\n')
    weapons = "Human_AddWeapon(WEAPON_ID_RIFLE) + Human_AddAmmo(AMMO_ID_556X45, 60)"
    level.dynamic.append(
        '  Task_New(0, "HumanPlayer", "Rifleman", %.0f, %.0f, %.1f, 0, "velko_1", 0,\n    "%s", "000_01_1",\n'
        '    Task_New(-1, "HumanPlayerInput", "Input", "", ""))' % (X0, Y0, player_z, weapons))
    # A smoke pot on the ground: straight up, 20 degrees of spread, 120 particles (3 s at 30 a
    # second plus the fade), grey, sprite 3 ("smoke1.spr"), turning slowly either way.
    level.dynamic.append(
        '  Task_New(%d, "Smoke", "Smoke pot", %.0f, %.0f, %.1f, 0, 0,\n'
        '    120, 0.15, 0.3490659, 1.0, 1.6, 2.4, 2.4, 2.4, 3.0,\n'
        '    1.5, 0, 3, 0.4,\n'
        '    0.8, -0.5, 0.5,\n'
        '    1, 0, 30,\n'
        '    "", FALSE, 100, FALSE,\n'
        '    0, 0)' % (SMOKE_ID, X0, Y0 + SMOKE_AHEAD * M, smoke_z))


# What the player must do: the barrage follows him wherever he stands, so he keeps moving, goes
# round the rail's west end (the shunter's van carries a death zone) and makes for the radar mast
# some 50 m south-east of his start. The area round the mast (12 x 12 m, 8 m high) completes the
# mission; his death fails it.
MAST = (190.0, -10.0)           # metres, the radar mast of mission14_props
MAST_AREA_ID, OBJECTIVES_ID, BRIEFING_ID, KILLED_ID, SCORE_ID = 80, 81, 82, 83, 84
AT_MAST = "AreaActivate_%d.nActive > 0" % MAST_AREA_ID
KILLED = "HumanPlayer_0.isDead != 0"


def add_flow(level):
    level.declare('Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", '
                  '"VarString",\n  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", '
                  '"Real32");\n')
    campaign_objects.declare_objectives(level)
    mast_x, mast_y = MAST[0] * M, MAST[1] * M
    level.after.append('// The area round the radar mast, the objective, HQ\'s briefing from the fifth tick, the\n'
                       '// reason of a failure, and the score targets of the three ranks (time in seconds, times\n'
                       '// spotted, loads, health and accuracy in percent).\n')
    level.after.append('Task_New(%d, "AreaActivate", "Radar mast", %.0f, %.0f, %d, 0, 0, 0.0, %d, %d, %d, '
                       '"CRITERIA_HUMANPLAYER");\n' % (MAST_AREA_ID, mast_x, mast_y, 2 * M, 12 * M, 12 * M, 8 * M))
    level.after.append('Task_New(%d, "DefineComputerObjective", "Objectives", "",\n'
                       '  "m14_reach_mast", %d, "%s", "",\n'
                       '  "m14_keep_moving", 0, "%s", "%s");\n'
                       % (OBJECTIVES_ID, MAST_AREA_ID, AT_MAST, AT_MAST, KILLED))
    level.after.append('Task_New(%d, "StatusMessage", "HQ briefing", %.0f, %.0f, 0, "LevelFlow_%d.nTick >= 5",\n'
                       '  "m14_hq_briefing1, m14_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 6.0);\n'
                       % (BRIEFING_ID, X0, Y0, FLOW_ID))
    level.after.append('Task_New(%d, "StatusMessage", "Player killed", %.0f, %.0f, 0, "%s",\n'
                       '  "m14_failed_killed", "STATUSSCREEN:note.spr", "", 1, 10.0);\n' % (KILLED_ID, X0, Y0, KILLED))
    level.after.append('Task_New(%d, "MissionScoreSettings", "Score",\n'
                       '  300, 5, 10, 25, 10,\n  120, 2, 5, 50, 20,\n  60, 1, 2, 75, 30);\n' % SCORE_ID)
    level.after.append('Task_New(%d, "LevelFlow", "Flow", %.0f, %.0f, 4096, 12.0, "%s", "%s", FALSE, 0);\n'
                       % (FLOW_ID, X0, Y0, AT_MAST, KILLED))


def extra_modules():
    """The other modules' additions, when they are present: each a function of the Level."""
    adders = []
    try:
        import mission14_fence  # noqa: F401
        adders.append(mission14_fence.add_fence_and_minefield)
    except ImportError:
        pass
    try:
        import mission14_props  # noqa: F401
        adders.append(mission14_props.add_props)
    except ImportError:
        pass
    return adders + [add_train, add_plane]


def vehicle_declaration(kind):
    """Mission 21's parameter declaration of the task type `kind`."""
    head = 'Task_DeclareParameters("%s",' % kind
    for statement in m21.DECLARATIONS.split(";\n"):
        if statement.startswith(head):
            return statement + ";\n"
    sys.exit("make_mission14_level: mission 21 declares no %s" % kind)


def add_train(level):
    """The rail in a Static before the Dynamic, the shunter and its van with their track in it."""
    points = [(X0 + x * M, Y0 + y * M) for x, y in RAIL]
    rail_z = level.ground(points)
    line = m21.along([(X0 / M + x, Y0 / M + y) for x, y in RAIL], False)
    ground = level.ground([(x * M, y * M) for x, y in line])
    if max(ground) - min(ground) > RAIL_RISE * M:
        sys.exit("mission 14's rail is not on flat ground (%.2f m of rise)" % ((max(ground) - min(ground)) / M))
    for kind in ("SplineObj", "SplineObjWaypoint", "Train"):
        level.declare(vehicle_declaration(kind))
    level.declare(planes.ANIM_PARAMS)
    level.declare('DefineMagicObj("wagonzone", "deathzone_1", TASKTYPE_DEATHZONE);\n')
    rail = ['Task_New(%d, "Static", "",\n'
            '  Task_New(%d, "SplineObj", "Rail", TRUE, FALSE, FALSE, TRUE, 20, 0, 0, 0, 0, 0,'
            % (STATIC_ID, RAIL_ID)]
    for k, ((x, y), z) in enumerate(zip(points, rail_z)):
        end = "));\n" if k == len(points) - 1 else ","
        # The waypoints stand on the track's rail tops, its ballast on the ground.
        rail.append('    Task_New(%d, "SplineObjWaypoint", "", 0, 0, 0, %.0f, %.0f, %.1f, "", "track_1", 20, FALSE, '
                    'FALSE, FALSE)%s' % (RAIL_WAYPOINT_IDS + k, x, y, z + train.TRACK_HEIGHT * M, end))
    level.declare("\n".join(rail))
    level.dynamic.append(
        '  Task_New(%d, "Train", "Shunter", %.0f, %g, %d, "loco_1", %g, %g, FALSE, 0, 0, "",\n'
        '    Task_New(%d, "Train", "Van", 0, 0, %d, "wagon_1", %g, %g, FALSE, 0, 0, ""))' % (
            HEAD_ID, TRAIN_START * M, TRAIN_THRUST, RAIL_ID, m21.TRAIN_ACCELERATION, m21.TRAIN_MAX_SPEED,
            WAGON_ID, RAIL_ID, m21.TRAIN_ACCELERATION, m21.TRAIN_MAX_SPEED))
    # Channel 0 the thrust, channel 32 a wait in ticks; tick 0 starts the train at its original thrust.
    track = [(0, TRAIN_THRUST), (32, TRAIN_RUN_TICKS), (0, 0), (32, 600)]
    level.dynamic.append('  Task_New(%d, "AnimTask", "Shunting", %d, TRUE, %d, %s)' % (
        TRAIN_ANIM_ID, HEAD_ID, len(track), ", ".join("%d, %g" % entry for entry in track)))


def add_plane(level):
    """The trainer and its recorded flight, in a Dynamic of their own after the level's."""
    (ground,) = level.ground([(X0, Y0 - PLANE_SOUTH * M)])
    speed = planes.SPEED_KMH * 37.925926
    entries = ", ".join("%d, %g" % entry for entry in PLANE_TRACK)
    level.after.append(
        planes.PLANE_PARAMS + 'Task_New(%d, "Dynamic", "",\n' % PLANE_DYNAMIC_ID +
        '  Task_New(%d, "Plane", "Trainer", %.0f, %.0f, %.0f, 0, 0, 0, 0.45, 0, %.1f, 0, "plane_1",\n'
        '    TRUE, FALSE, TRUE, FALSE, ""),\n' % (PLANE_ID, X0, Y0 - PLANE_SOUTH * M, ground + PLANE_HEIGHT * M,
                                              speed) +
        '  Task_New(%d, "AnimTask", "Flight", %d, TRUE, %d, %s));\n' % (PLANE_ANIM_ID, PLANE_ID, len(PLANE_TRACK),
                                                                      entries))


def zoned_wagon():
    """The van of the train's package with the death zone's magic object under its floor."""
    x, y, z = ZONE_MOUNT
    return train.wagon() + "magic wagonzone %g %g %g 1 0 0 0 1 0\n" % (x * M, y * M, z * M)


def death_zone():
    hx, hy, hz = (v * M for v in ZONE_HALF)
    return m20.merge([(m20.box((-hx, -hy, -hz), (hx, hy, hz), train.SLOT["underframe"]), (0, 0, 0))], [])


def make_package(tool):
    """Mission 14's own package: the fence's, the props', the train's (its van with the death zone)
    and the plane's models."""
    train_models = [(name[:-2], name, zoned_wagon() if name == "wagon_1" else build()) for name, build in train.MODELS]
    train_models.append(("deathzone", "deathzone_1", death_zone()))
    kinds = [(fences.TEXTURES, [(name[:-2], name, build()) for name, build in fences.MODELS]),
             (prop_models.TEXTURES, [(name[:-2], name, build()) for name, build in prop_models.MODELS]),
             (train.TEXTURES, train_models),
             (planes.TEXTURES, [(name[:-2], name, build()) for name, build in planes.MODELS])]
    m21.combined_package(tool, PACKAGE_FOLDER, PACKAGE, kinds, "Mission 14's package: the fence, the props, the "
                         "train with its death zone and the plane\n# (scripts/make_mission14_level.py).")


def level_text(tool):
    level = Level(tool)
    add_player_and_smoke(level)
    for add in extra_modules():
        add(level)
    add_flow(level)
    with open(os.path.join(DATA, m20.TERRAIN_OBJECTS)) as source:
        terrain = source.read()
    # The terrain's base map gives its level id 3 to the smoke ("Smoke_3"); nothing names the map by it.
    base_map = 'Task_New(3, "TerrainMap", "Base"'
    if base_map not in terrain:
        sys.exit("make_mission14_level: the terrain sample's base map is no longer level id 3")
    terrain = terrain.replace(base_map, 'Task_New(%d, "TerrainMap", "Base"' % BASE_MAP_ID, 1)
    return ("// Mission 14: the smoke field on the terrain sample (scripts/make_mission14_level.py).\n" +
            terrain + "".join(level.declarations) + 'Task_New(%d, "Dynamic", "",\n' % DYNAMIC_ID +
            ",\n".join(level.dynamic) + ");\n" + "".join(level.after))


MISSION = """// Mission 14: smoke on the plain (scripts/make_mission14_level.py).
DefineMission(14, "S", "F", "N", "X",
              "Smoke Field",
              "Keep moving under the barrage and reach the radar mast.",
              "Noon",
              "missions/m14",
              "levels/car",
              "levels/m14",
              "car",
              "m14",
              "mission14.spr");
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission14_level: no tessavoor-tool at %s" % tool)
    folder = os.path.join("missions", "m14")
    make_package(tool)
    m20.copy_terrain(folder)
    m20.write(os.path.join(folder, "mission.qsc"), MISSION)
    m20.write(os.path.join(folder, "objects.qsc"), level_text(tool))
    m20.compile_scripts(tool, folder, ("mission", "objects"))
    print("wrote", os.path.join("data", folder))


if __name__ == "__main__":
    main()
