#!/usr/bin/env python3
"""Makes mission 21, the vehicle yard: a shunting train on a curved rail, a
car driven round a road loop by its driver, and a standing enemy soldier, on
the terrain sample's flat edges.

  levels/train/train.mtp        the train's package (scripts/make_train_models.py):
                                the locomotive "loco_1", the wagon "wagon_1"
                                and the track "track_1"
  levels/yard/yard.mtp          the mission's own package: the train's, the
                                plane's and the helicopter's models (with the
                                pod's rocket "700_10_1"), from the model lists
                                of their generators
  missions/m21/mission.qsc      the definition (id 21, "Level21"; in the
                                single-player order, missions/list.qsc): the car package as the
                                location and the yard package as the level
                                package
  missions/m21/objects.qsc      the level: the terrain sample (its ground, sky
                                and light, levels/terrain/objects.qsc); in the
                                Static 35 the road graph (AIGraph_40, its file
                                graphs/graph40.dat), the driver's patrol path
                                (PatrolPath_50) and the rail (SplineObj_60, six
                                waypoints along the terrain's flat northern
                                edge from -170 m, 188 m to 180 m, 188 m, one
                                curve bowed 5 m to the north, a radius of
                                about 3 km, 350 m long, its segments laid with
                                the track "track_1"); in the Dynamic 30:
                                  - the car Car_31 at the road's first node,
                                    facing +y, with its driver CarAI_34
                                    ("cardriver_1" of the common package,
                                    seated at the wheel in the left front
                                    seat: "car_drive", "car_idle",
                                    "car_die"; graph 40, route 50): 30 km/h
                                    round the loop of nodes 0 to 7 and on
                                    again;
                                  - the train: the locomotive Train_70 (the
                                    head, 40 m along the rail) and its wagon
                                    Train_71, driven by AnimTask_72: thrust
                                    0.3 of its 60 km/h (18 km/h, a shunting
                                    speed, also its "Original thrust") for
                                    900 ticks, then 0;
                                  - the sentry HumanSoldier_80 (team 2, no
                                    weapon) standing on the plain between the
                                    road and the rail: an enemy to the
                                    helicopter's crew (team 1), the target of
                                    its rocket pod;
                                  - the helicopter Heli_95 and its track
                                    AnimTask_96 (add_heli());
                                  - the player (level id 0) on the road's
                                    south side;
                                the area at the yard's west gate (81), the
                                objectives (82), HQ's briefing and the failure
                                message (83, 84), the score targets (85); the
                                level flow (LevelFlow_33) at noon: complete at
                                the gate, failed when the player dies; and in
                                the Dynamic 90 the trainer Plane_91 and its
                                recorded flight AnimTask_92 (add_plane())
  missions/m21/graphs/graph40.txt, graph40.dat   the road graph's description
                                and the file `tessavoor-tool makegraph` makes
                                of it: eight nodes of a loop about 35 x 50 m
                                on the flat grass of the terrain's east strip
  missions/m21/heightmaps/heightmaps.res, textures/*.tex   the terrain
                                sample's grids and textures, copied byte for
                                byte (the level loads them from MISSION:)
  missions/m21/sounds/          the car's engine "car_engine" (as mission
                                20's), the locomotive's "train_loop_1" (a
                                V8 diesel idling at 750 rpm: its firing at
                                50 Hz over a 25 Hz rumble) and the wagon's
                                "train_loop_2" (the wheels' low rumble with
                                a rail-joint beat), one second looped each
  the images (.qvm) of the scripts

Usage: scripts/make_mission21_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_terrain_sample.py and
scripts/make_mission20_level.py (the car's package); it runs
scripts/make_train_models.py itself. The results are committed, and a second
run writes the same bytes.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_heli_models as heli_models  # noqa: E402
import make_mission20_level as m20  # noqa: E402
import make_plane_models as planes  # noqa: E402
import make_sample_models as models  # noqa: E402
import make_sample_sounds as snd  # noqa: E402
import make_train_models as train  # noqa: E402
import campaign_objects  # noqa: E402

DATA = models.DATA
M = m20.M
FOLDER = os.path.join("missions", "m21")
YARD = os.path.join("levels", "yard")

STATIC_ID, DYNAMIC_ID = 35, 30
CAR_ID, FLOW_ID, DRIVER_ID = 31, 33, 34
GRAPH_ID, PATH_ID, PATH_COMMAND_IDS = 40, 50, 51
RAIL_ID, RAIL_WAYPOINT_IDS = 60, 61
HEAD_ID, WAGON_ID, TRAIN_ANIM_ID = 70, 71, 72
SOLDIER_ID = 80
PLANE_DYNAMIC_ID, PLANE_ID, PLANE_ANIM_ID = 90, 91, 92
HELI_ID, HELI_ANIM_ID = 95, 96

# The road loop's nodes (metres) on the flat grass of the terrain's east strip,
# clockwise seen from above, from the car's start northwards; each corner
# turns by 45 degrees or less.
ROAD = [(150, 40), (150, 62), (158, 78), (172, 82), (183, 72), (184, 52), (176, 38), (162, 33)]
ROAD_SPEED = 30                 # km/h
# The rail's waypoints (metres): one long gentle curve along the terrain's
# flat northern edge, bowed 5 m to the north (a radius of about 3 km).
RAIL = [(x, round(193.0 - 0.000163 * (x - 5) ** 2, 1)) for x in (-170, -100, -30, 40, 110, 180)]
TRAIN_START = 40.0              # metres along the rail for the locomotive's front
TRAIN_MAX_SPEED = 60.0          # km/h at full thrust: a shunter's top speed
TRAIN_THRUST = 0.3              # 18 km/h
TRAIN_ACCELERATION = 0.005      # a 60 t locomotive answers its throttle over some 7 s
TRAIN_RUN_TICKS = 900
# How far the ground may rise or fall along the road, and off the rail's line between waypoints.
ROAD_RISE = 1.5
RAIL_RISE = 1.0
SOLDIER = (168, 125)            # between the road and the rail, facing the road (south)
PLAYER = (150, 22)              # south of the road, facing north
# The trainer starts 300 m south of the player, 150 m over the yard, flying north at its
# cruising 450 km/h (125 m/s) on its recorded track.
PLANE_START = (150.0, -278.0, 150.0)
# The helicopter hovers over the road loop 50 m north of the player, its nose (and its pod)
# towards the sentry; the player stays behind it, outside the pod's reach.
HELI_AT = (165, 70)
HELI_HOVER = 15.0               # metres over the ground
HELI_DOOR_TICK, HELI_FIRE_TICK = 30, 60
# The helicopter's crew is team 1; the sentry stands for a third side (team 2), an enemy to it.
SOLDIER_TEAM = 2


def ground_heights(tool, points):
    return m20.ground_heights(tool, [(x * M, y * M) for x, y in points])


def graph_description():
    lines = ["# Mission 21's road graph: node ID X Y Z GAMMA RADIUS CRITERIA [MATERIAL]; link A B TYPE",
             "# made by scripts/make_mission21_level.py"]
    for i, (x, y) in enumerate(ROAD):
        lines.append("node %d %d %d 0 0 4 0 Default" % (i, x * M, y * M))
    for i in range(len(ROAD)):
        lines.append("link %d %d 0" % (i, (i + 1) % len(ROAD)))
    return "\n".join(lines) + "\n"


DECLARATIONS = """Task_DeclareParameters("AIGraph", "Graph position", "ObjectPos", "Relative", "bool8", "Graphdata", "Graph");
Task_DeclareParameters("PatrolPathCommand", "Command", "Int32", "Command Parameter", "Int32", "eNodeId", "Int32",
  "Command Expression", "VarString", "Command Text", "String32");
Task_DeclareParameters("SplineObj", "Linear Segments", "bool8", "Display waypoints", "bool8", "Snap Length", "bool8",
  "Automatic Orientation", "bool8", "Number of Matrices / Segment", "Int32", "Collision LOD", "Int32",
  "Position", "Real32x3", "Gamma Orientation", "Angle");
Task_DeclareParameters("SplineObjWaypoint", "Orientation", "Real32x9", "Position", "ObjectPos",
  "Waypoint Model", "String16", "Segment Model", "String16", "NumAreas", "Int32", "Align", "bool8", "Flip", "bool8",
  "Automatic Orientation", "bool8");
Task_DeclareParameters("Car", "Position", "ObjectPos", "Orientation", "Real32x9",
  "Original Thrust", "Real32", "Speed", "Real32x3", "Model", "String16", "Collision detection", "bool8",
  "Force Z", "bool8", "Open door", "VarString", "Can fire", "VarString", "Play sound", "VarString",
  "ViewCone Alpha (degrees)", "Degrees", "ViewCone Gamma (degrees)", "Degrees",
  "ViewCone Length (meter)", "Real32", "Barrel model", "String16", "Rotationsound", "String16",
  "Min Alpha (deg)", "Real32", "Max Alpha (deg)", "Real32", "Max Gamma (deg)", "Real32", "Ammo", "Int32",
  "Alpha speed (deg/sec)", "Real32", "Gamma speed (deg/sec)", "Real32", "Beta speed (deg/sec)", "Real32",
  "Accuracy", "Real32", "WeaponID", "String32");
Task_DeclareParameters("CarAI", "Position", "ObjectPos", "Orientation", "Real32x9", "Driver Model", "String16",
  "Driving animation", "String32", "Idle animation", "String32", "Death animation", "String32",
  "Driving expression", "VarString", "AI Type", "String32", "Graph ID", "Int32", "Route ID", "Int32");
Task_DeclareParameters("Train", "Position", "Real32", "Original thrust", "Real32", "RailroadQTaskID", "Int32",
  "Model", "String256", "Acceleration", "Real32", "MaxSpeed", "Real32", "Flip Direction", "bool8",
  "Displacement X", "Real32", "Displacement Z", "Real32", "Play Sound", "VarString");
Task_DeclareParameters("Heli", "Position", "ObjectPos", "Orientation", "Real32x9", "Original Thrust", "Real32",
  "Speed", "Real32x3", "Model", "String16", "Collision detection", "bool8", "Force Z", "bool8", "Open door", "VarString",
  "Can fire", "VarString", "Play sound", "VarString", "ViewCone Alpha (degrees)", "Degrees",
  "ViewCone Gamma (degrees)", "Degrees", "ViewCone Length (meter)", "Real32");
Task_DeclareParameters("AnimTask", "TargetID", "Int32", "Initial run", "bool8", "AnimData", "AnimData");
Task_DeclareParameters("HumanSoldier", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",
  "Weapon", "VarString", "Bone Heirachy", "Int32", "Stand Animation", "Int32");
Task_DeclareParameters("HumanAI", "AI Type", "String32", "Anim Type", "String32", "Graph ID", "Int32");
Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",
  "Weapon", "VarString", "1st Person Model", "String16");
Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",
  "VarString");
Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",
  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");
"""


def static_objects(rail_z):
    """The road graph, the driver's patrol path and the rail."""
    items = ['  Task_New(%d, "AIGraph", "Road graph", 0, 0, 0, FALSE, %d, 100, %d)' % (GRAPH_ID, len(ROAD), len(ROAD))]
    # Set the speed, then drive to each node in turn and round again (the list starts over).
    commands = [(8, ROAD_SPEED, -1, "Set 30 km/h")]
    commands += [(2, 0, node, "Drive to node %d" % node) for node in list(range(1, len(ROAD))) + [0]]
    lines = ['  Task_New(%d, "PatrolPath", "Road loop",' % PATH_ID]
    for k, (command, parameter, node, text) in enumerate(commands):
        end = ")" if k == len(commands) - 1 else ","
        lines.append('    Task_New(%d, "PatrolPathCommand", "%s", %d, %d, %d, "", "")%s' %
                     (PATH_COMMAND_IDS + k, text, command, parameter, node, end))
    items.append("\n".join(lines))
    rail = ['  Task_New(%d, "SplineObj", "Rail", FALSE, FALSE, FALSE, TRUE, 20, 0, 0, 0, 0, 0,' % RAIL_ID]
    for k, ((x, y), z) in enumerate(zip(RAIL, rail_z)):
        end = "" if k == len(RAIL) - 1 else ","
        # The waypoints stand on the track's rail tops, its ballast on the ground.
        rail.append('    Task_New(%d, "SplineObjWaypoint", "", 0, 0, 0, %.0f, %.0f, %.1f, "", "track_1", 20, FALSE, FALSE, '
                    'FALSE)%s' % (RAIL_WAYPOINT_IDS + k, x * M, y * M, z + train.TRACK_HEIGHT * M, end))
    items.append("\n".join(rail) + ")")
    return 'Task_New(%d, "Static", "",\n%s);\n' % (STATIC_ID, ",\n".join(items))


# The driver's seat in the car's body frame (metres): the left front seat, the hip joints 0.37 m
# left of the car's middle and 0.30 m behind its centre of mass, the figure's origin on the floor
# 5 cm above the underbody (the seated animations raise the hips 0.30 m above it).
DRIVER_SEAT = (-0.37, -0.30, m20.UNDERBODY + 0.05)


def car_and_driver(car_z):
    x, y = ROAD[0]
    seat = tuple(v * M for v in DRIVER_SEAT)
    return ('  Task_New(%d, "Car", "Hatchback", %.0f, %.0f, %.1f, 0, 0, 0, 0, 0, 0, 0, "car_1",\n'
            '    TRUE, FALSE, "", "", "1", 90, 90, 50, "661_04_1", "", 0, 90, 360, 10000, 360, 360, 1000,\n'
            '    0.3, "WEAPON_ID_M2HB",\n'
            '    Task_New(%d, "CarAI", "Driver", %.2f, %.2f, %.2f, 0, 0, 0, "cardriver_1", "car_drive", "car_idle",\n'
            '      "car_die", "", "HUMANAI_TYPE_C1_NORMAL_SOLDIER", %d, %d))') % (
        CAR_ID, x * M, y * M, car_z, DRIVER_ID, seat[0], seat[1], seat[2], GRAPH_ID, PATH_ID)


def train_tasks():
    head = ('  Task_New(%d, "Train", "Shunter", %.0f, %g, %d, "loco_1", %g, %g, FALSE, 0, 0, "1",\n'
            '    Task_New(%d, "Train", "Van", 0, 0, %d, "wagon_1", %g, %g, FALSE, 0, 0, "1"))') % (
        HEAD_ID, TRAIN_START * M, TRAIN_THRUST, RAIL_ID, TRAIN_ACCELERATION, TRAIN_MAX_SPEED, WAGON_ID, RAIL_ID,
        TRAIN_ACCELERATION, TRAIN_MAX_SPEED)
    # Channel 0 the thrust, channel 32 a wait in ticks; tick 0 starts the train at its original thrust.
    track = [(0, TRAIN_THRUST), (32, TRAIN_RUN_TICKS), (0, 0), (32, 300)]
    entries = ", ".join("%d, %g" % entry for entry in track)
    anim = '  Task_New(%d, "AnimTask", "Shunting", %d, TRUE, %d, %s)' % (TRAIN_ANIM_ID, HEAD_ID, len(track), entries)
    return [head, anim]


def soldier(z):
    x, y = SOLDIER
    return ('  Task_New(%d, "HumanSoldier", "Sentry", %.0f, %.0f, %.1f, 3.1415927, "rsg_1", %d, "", 1, -1,\n'
            '    Task_New(-1, "HumanAI", "", "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_ANIMTYPE_SOLDIER_RIFLE", -1))'
            % (SOLDIER_ID, x * M, y * M, z, SOLDIER_TEAM))


def player(z):
    x, y = PLAYER
    return ('  Task_New(0, "HumanPlayer", "Player", %.0f, %.0f, %.1f, 0, "velko_1", 0, "", "000_01_1",\n'
            '    Task_New(-1, "HumanPlayerInput", "Input", "", ""))' % (x * M, y * M, z))


def add_plane(level):
    """The trainer and its recorded flight, in a Dynamic of their own after the level's."""
    x, y, z = PLANE_START
    return (level + planes.PLANE_PARAMS + 'Task_New(%d, "Dynamic", "",\n%s);\n' %
            (PLANE_DYNAMIC_ID, planes.plane_task(PLANE_ID, PLANE_ANIM_ID, x * M, y * M, z * M)))


def add_heli(level, heli_z):
    """The helicopter at the head of the level's Dynamic, hovering at heli_z on its recorded track:
    channel 3 its thrust (1.0 holds it up), channel 32 a wait in ticks; its door opens at tick 30 and
    its pod may fire from tick 60."""
    x, y = HELI_AT
    track = [(0, 0), (1, 0), (2, 0), (3, 1.0), (32, 1800)]
    entries = ", ".join("%d, %g" % entry for entry in track)
    tasks = ('  Task_New(%d, "Heli", "Helicopter", %.0f, %.0f, %.0f, 0, 0, 0, 1.0, 0, 0, 0, "heli_1", TRUE, FALSE,\n'
             '    "AnimTask_%d.nTick >= %d", "AnimTask_%d.nTick >= %d", "", 90, 90, 100),\n'
             '  Task_New(%d, "AnimTask", "Hover", %d, TRUE, %d, %s),\n') % (
        HELI_ID, x * M, y * M, heli_z, HELI_ANIM_ID, HELI_DOOR_TICK, HELI_ANIM_ID, HELI_FIRE_TICK, HELI_ANIM_ID,
        HELI_ID, len(track), entries)
    marker = 'Task_New(%d, "Dynamic", "",\n' % DYNAMIC_ID
    if level.count(marker) != 1:
        sys.exit("mission 21: no single Dynamic %d for the helicopter" % DYNAMIC_ID)
    return level.replace(marker, marker + tasks, 1)


def make_yard_package(tool):
    """The mission's own package: the train's, the plane's and the helicopter's models side by side."""
    kinds = [(train.TEXTURES, [(name[:-2], name, build()) for name, build in train.MODELS]),
             (planes.TEXTURES, [(name[:-2], name, build()) for name, build in planes.MODELS]),
             (heli_models.TEXTURES, [(mesh, heli_models.model_name(mesh), text)
                                     for mesh, text in heli_models.meshes()])]
    combined_package(tool, YARD, "yard", kinds, "Mission 21's package: the train, the plane and the helicopter "
                     "with its rockets\n# (scripts/make_mission21_level.py).")


def combined_package(tool, folder, name, kinds, heading):
    """One package of several generators' models: kinds is a list of (textures, [(mesh, model, mesh
    text)]). Each model keeps its mesh's texture slots from 0 and maps them onto its own textures'
    entries; heading is the description's comment (lines after the first start with "# ")."""
    textures, meshes, models_lines = [], [], []
    for kind_textures, kind_meshes in kinds:
        slots = " ".join(str(len(textures) + k) for k in range(len(kind_textures)))
        textures += kind_textures
        for mesh, model, text in kind_meshes:
            models_lines.append("model %s %d %s" % (model, len(meshes), slots))
            meshes.append((mesh, text))
    for names in ([n for n, _ in textures], [n for n, _ in meshes], [line.split()[1] for line in models_lines]):
        if len(set(names)) != len(names):
            sys.exit("%s's package: a name is taken twice in %s" % (name, names))
    lines = ["# " + heading]
    lines += ["texture %s" % name for name, _ in textures]
    lines += ["mesh %s" % name for name, _ in meshes]
    lines += ["gtt %d" % k for k in range(len(textures))]
    lines += models_lines
    models.package(tool, folder, name, "\n".join(lines) + "\n", meshes, textures)


def along(points, closed, step=2.0):
    """Points every `step` metres along the lines between `points` (and back to the first when closed)."""
    out = []
    legs = list(zip(points, points[1:] + points[:1])) if closed else list(zip(points, points[1:]))
    for (x0, y0), (x1, y1) in legs:
        n = max(1, int(math.hypot(x1 - x0, y1 - y0) / step))
        out += [(x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n) for k in range(n)]
    return out


def level(tool):
    """The terrain level with the road, the rail, the vehicles and the soldier; heights from the ground."""
    heights = ground_heights(tool, RAIL + [SOLDIER, PLAYER] + ROAD + [HELI_AT])
    heli_z = heights[-1] + HELI_HOVER * M
    heights = heights[:-1]
    rail_z = heights[:len(RAIL)]
    soldier_z, player_z = heights[len(RAIL):len(RAIL) + 2]
    road = heights[len(RAIL) + 2:]
    # A car drives the road and a train the rail: the ground along them must be flat.
    road_ground = ground_heights(tool, along(ROAD, True))
    if max(road_ground) - min(road_ground) > ROAD_RISE * M:
        sys.exit("mission 21's road is not flat (%.2f m of rise)" % ((max(road_ground) - min(road_ground)) / M))
    for k in range(len(RAIL) - 1):
        line = along(RAIL[k:k + 2], False)
        ground = ground_heights(tool, line)
        for j, z in enumerate(ground):
            rail = rail_z[k] + (rail_z[k + 1] - rail_z[k]) * j / len(line)
            if abs(z - rail) > RAIL_RISE * M:
                sys.exit("mission 21's rail leaves the ground by %.2f m at %s" % ((z - rail) / M, line[j]))
    car_z = road[0] - m20.GROUND * M
    with open(os.path.join(DATA, m20.TERRAIN_OBJECTS)) as source:
        terrain = source.read()
    dynamic = [car_and_driver(car_z)] + train_tasks() + [soldier(soldier_z), player(player_z)]
    x, y = PLAYER
    text = ("// Mission 21: the vehicle yard on the terrain sample (scripts/make_mission21_level.py).\n" + terrain +
            DECLARATIONS + static_objects(rail_z) +
            'Task_New(%d, "Dynamic", "",\n%s);\n' % (DYNAMIC_ID, ",\n".join(dynamic)) +
            "".join(campaign_objects.DECLARATIONS) + goal(x, y) +
            'Task_New(%d, "LevelFlow", "Flow", %.0f, %.0f, 4096, 12.0, "%s", "%s", FALSE, 0);\n'
            % (FLOW_ID, x * M, y * M, AT_GATE, KILLED))
    return add_heli(add_plane(text), heli_z)


# What the player must do: cross the yard north-west, past the road the armed car patrols and
# under the helicopter, to the yard's west gate 80 m from his start. The area at the gate
# (10 x 10 m, 8 m high) completes the mission; his death fails it.
GATE = (134.0, 100.0)           # metres
GATE_AREA_ID, OBJECTIVES_ID, BRIEFING_ID, KILLED_ID, SCORE_ID = 81, 82, 83, 84, 85
AT_GATE = "AreaActivate_%d.nActive > 0" % GATE_AREA_ID
KILLED = "HumanPlayer_0.isDead != 0"


def goal(x, y):
    """The gate's area, the objectives, HQ's briefing, the failure message and the score targets."""
    return ("// The area at the west gate, the objectives, HQ's briefing from the fifth tick, the reason\n"
            "// of a failure, and the score targets of the three ranks (time in seconds, times spotted,\n"
            "// loads, health and accuracy in percent).\n"
            'Task_New(%d, "AreaActivate", "West gate", %.0f, %.0f, %d, 0, 0, 0.0, %d, %d, %d, '
            '"CRITERIA_HUMANPLAYER");\n' % (GATE_AREA_ID, GATE[0] * M, GATE[1] * M, 2 * M, 10 * M, 10 * M, 8 * M) +
            'Task_New(%d, "DefineComputerObjective", "Objectives", "",\n'
            '  "m21_reach_gate", %d, "%s", "",\n'
            '  "m21_stay_alive", 31, "%s", "%s");\n' % (OBJECTIVES_ID, GATE_AREA_ID, AT_GATE, AT_GATE, KILLED) +
            'Task_New(%d, "StatusMessage", "HQ briefing", %.0f, %.0f, 0, "LevelFlow_%d.nTick >= 5",\n'
            '  "m21_hq_briefing1, m21_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 6.0);\n'
            % (BRIEFING_ID, x * M, y * M, FLOW_ID) +
            'Task_New(%d, "StatusMessage", "Player killed", %.0f, %.0f, 0, "%s",\n'
            '  "m21_failed_killed", "STATUSSCREEN:note.spr", "", 1, 10.0);\n' % (KILLED_ID, x * M, y * M, KILLED) +
            'Task_New(%d, "MissionScoreSettings", "Score",\n'
            '  300, 5, 10, 25, 10,\n  120, 2, 5, 50, 20,\n  60, 1, 2, 75, 30);\n' % SCORE_ID)


MISSION = """// Mission 21: the vehicle yard (scripts/make_mission21_level.py).
DefineMission(21, "V", "Y", "N", "X",
              "Vehicle Yard",
              "Cross the yard past the armed car and the helicopter to the west gate.",
              "Noon",
              "missions/m21",
              "levels/car",
              "levels/yard",
              "car",
              "yard",
              "mission21.spr");
"""


def rumble_loop(seed, seconds, low, beat):
    """The wheels' rolling rumble: low noise swelling at each rail joint's beat."""
    noise = snd.Noise(seed)
    count = int(snd.RATE * seconds)
    body = snd._filtered_noise(noise, count, 30, low)
    out = []
    for i in range(count):
        t = i / snd.RATE
        clack = (0.5 + 0.5 * math.cos(2 * math.pi * beat * t)) ** 8
        out.append(body[i] * (0.5 + 1.5 * clack))
    return out


def make_sounds(tool):
    """The three loops through makesound, the archive through pack, the definitions' script. The
    train answers two sound channels: 0 its pitch (with the thrust), 1 whether it moves; the
    locomotive's engine follows the first, the van's rumble is heard only while the train moves."""
    folder = os.path.join(FOLDER, "sounds")
    os.makedirs(os.path.join(DATA, folder), exist_ok=True)
    # name, samples, volume, falloff begin and end (m), volume channel, pitch channel
    loops = [("car_engine", snd.hum_loop(2001, 1.0, 53.3, 26.7), 0.8, 2.0, 60.0, -1, -1),
             ("train_loop_1", snd.hum_loop(2101, 1.0, 50.0, 25.0), 1.0, 3.0, 150.0, -1, 0),
             ("train_loop_2", rumble_loop(2102, 1.0, 180.0, 2.0), 0.8, 3.0, 100.0, 1, -1)]
    members = []
    with tempfile.TemporaryDirectory() as work:
        for name, samples, _, _, _, _, _ in loops:
            source = os.path.join(work, name + "_pcm.wav")
            snd.riff(source, 1, snd.RATE, [(s,) for s in snd.to_pcm(samples, 0.7)])
            sample = os.path.join(work, name + ".wav")
            snd.run([tool, "makesound", source, sample], DATA)
            members.append("LOCAL:%s/%s.wav=%s" % (folder, name, sample))
        snd.run([tool, "pack", "--format", "ires", os.path.join(folder, "sounds.res")] + members, DATA)
    lines = ['DefineSound("%s", "%s", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, -1, %8.08f, TRUE);\n'
             % (name, name, 0, 0, 0, volume, begin, end, volume_channel, pitch_channel, -1.0)
             for name, _, volume, begin, end, volume_channel, pitch_channel in loops]
    m20.write(os.path.join(folder, "sounds.qsc"), "".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission21_level: no tessavoor-tool at %s" % tool)
    train.make(tool)
    make_yard_package(tool)
    for name in ("heightmaps/heightmaps.res", "textures/grass.tex", "textures/rock.tex", "textures/clouds.tex"):
        target = os.path.join(DATA, FOLDER, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(DATA, "levels", "terrain", name), target)
    graphs = os.path.join(FOLDER, "graphs")
    m20.write(os.path.join(graphs, "graph%d.txt" % GRAPH_ID), graph_description())
    subprocess.run([tool, "makegraph", os.path.join(graphs, "graph%d.txt" % GRAPH_ID),
                    os.path.join(graphs, "graph%d.dat" % GRAPH_ID)], cwd=DATA, check=True, capture_output=True)
    make_sounds(tool)
    m20.write(os.path.join(FOLDER, "mission.qsc"), MISSION)
    m20.write(os.path.join(FOLDER, "objects.qsc"), level(tool))
    scripts = [os.path.join(FOLDER, name) for name in ("mission", "objects", os.path.join("sounds", "sounds"))]
    for script in scripts + [os.path.join("physicsobj", "train")]:
        models.run(tool, "compile", script + ".qsc")
        # The listing beside the image is not kept.
        listing = os.path.join(DATA, script + ".qas")
        if os.path.exists(listing):
            os.remove(listing)
    print("wrote", os.path.join("data", FOLDER))


if __name__ == "__main__":
    main()
