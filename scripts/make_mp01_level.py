#!/usr/bin/env python3
"""Makes the multiplayer map 30 ("Courtyard") and its level.

  missions/mp01/mission.qsc   the map's definition: mission id 30, kind MULT
                              (the four one-letter texts "M", "U", "L", "T"),
                              on the world level package of the town location
  missions/mp01/objects.qsc   the level (models of the world package,
                              levels/world/world.mtp): a 30 x 20 m yard of six
                              10 x 10 m slabs whose tops are the floor at z 0,
                              a 1 m crate at each corner of the middle two
                              slabs as cover, the 1 m footing of the signal
                              mast in the middle of the yard, the 1 m relay
                              box (111) 4 m in from the east end and 2 m from
                              the south edge, the daylight GlobalLight 20,
                              the map computer's highlights of the three
                              objectives (32 the mast, 38 the gate, 39 the
                              relay box), the two trigger areas that count
                              team 0's humans (AreaActivate 35, 6 x 6 m
                              around the mast; 36, the 10 m gateway, 3 m
                              deep) and the relay box's bomb site
                              (C4BombArea 37, 4 x 4 m, live while the relay
                              box is the current objective), all three 3 m
                              high from 0.5 m below the floor, the
                              multiplayer mission 30 (Network_Mission, its
                              start camera 12 m above the yard's middle) with
                              three objectives of team 0, each holding a
                              spawn area per team (three spawn points 4 m
                              apart across the yard, and the spawn choice's
                              camera 8 m above it, looking down the yard
                              towards the mast):
                                31 "Signal mast", order 1: an attacker in
                                   area 35 (who did it: the area's client);
                                   spawn areas 40 (team 0, west end) and 50
                                   (team 1, east end)
                                33 "North gate", order 2: an attacker in the
                                   gateway (36); areas 70 (team 0, 8 m in
                                   from the west end) and 74 (team 1, east end)
                                34 "Relay box", order 3, needs the C4 bomb:
                                   done when the site's bomb exploded, failed
                                   when it was disarmed; areas 80 (team 0, 4 m
                                   west of the mast) and 84 (team 1, east end)
                              the LevelFlow 2 at noon in the middle of the
                              yard; on the yard's north edge a 10 m sliding
                              gate (the world package's glass "wall", Door
                              61) that the gate clock (LevelTimer 60, 30
                              ticks a second) opens 20 s after the level
                              starts, and the gate's pane (Glass 62)
  and their compiled images (.qvm).

The map is not in the single-player order (missions/list.qsc): the network
manager finds it among the definitions by its kind. Its "mp/" texts are the
language keys themselves.

Usage: scripts/make_mp01_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the files are committed, and running the script
again writes the same bytes.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "mp01")
MAP_ID = 30
METRE = 4096
SLAB = 10 * METRE          # the slab model's side
SLAB_THICKNESS = METRE // 2
# The yard's corner (the first slab's middle is half a slab further).
YARD_X = 61440
YARD_Y = 61440
# Noon: a pale sky, the ground and the objects in full daylight.
DAY_GROUND = (0.45, 0.45, 0.42)
DAY_SKY = (0.55, 0.65, 0.8)
DAY_OBJECTS = (0.9, 0.88, 0.82)


def rgb(colour):
    return ", ".join(repr(c) for c in colour)


def mission():
    return "\n".join([
        "// Multiplayer map 30: the courtyard, a walled-in yard of the world level",
        "// where two teams fight over three objectives. Made by scripts/make_mp01_level.py.",
        'DefineMission(%d, "M", "U", "L", "T",' % MAP_ID,
        '              "Courtyard",',
        '              "Take the signal mast and the north gate, then blow up the relay box.",',
        '              "Noon",',
        '              "missions/mp01",',
        '              "locations/town",',
        '              "levels/world",',
        '              "town",',
        '              "world",',
        '              "mp01.spr");',
    ]) + "\n"


def yard():
    """(name, x, y, z, model) of the yard's slabs and crates."""
    rigid = []
    for i in range(3):
        for j in range(2):
            x = YARD_X + SLAB // 2 + i * SLAB
            y = YARD_Y + SLAB // 2 + j * SLAB
            rigid.append(("Floor %d" % (2 * i + j + 1), x, y, -SLAB_THICKNESS // 2, "slab"))
    # Cover: a 1 m crate standing on the floor 2 m inside each corner of the middle slabs.
    middle_x = YARD_X + SLAB + 2 * METRE
    for k, (x, y) in enumerate([(middle_x, YARD_Y + 2 * METRE), (middle_x + 6 * METRE, YARD_Y + 2 * METRE),
                                (middle_x, YARD_Y + 2 * SLAB - 2 * METRE),
                                (middle_x + 6 * METRE, YARD_Y + 2 * SLAB - 2 * METRE)]):
        rigid.append(("Crate %d" % (k + 1), x, y, METRE // 2, "box"))
    # The footing of the signal mast, the objective, in the middle of the yard.
    rigid.append(("Mast footing", YARD_X + 3 * SLAB // 2, YARD_Y + SLAB, METRE // 2, "box"))
    # The relay box, the bomb objective: 4 m in from the east end and 2 m from the south edge.
    rigid.append(("Relay box", RELAY_X, RELAY_Y, METRE // 2, "box"))
    return rigid


# The mast footing's and the relay box's level ids (the objects of the yard are numbered from 100).
MAST_ID = 110
RELAY_ID = 111
RELAY_X = YARD_X + 3 * SLAB - 4 * METRE
RELAY_Y = YARD_Y + 2 * METRE
# A spawn area: 4 m deep along the yard, 12 m across it, 2 m high, standing on the floor.
AREA_SIZE = (4 * METRE, 12 * METRE, 2 * METRE)
AREA_INSET = 2 * METRE      # from the yard's short end to the area's centre line
POINT_SPACING = 4 * METRE
# The spawn-selection camera: 8 m above the area's centre, looking down the
# yard towards the mast. Its orientation is written as the three angles
# (radians) of a turn about x (the pitch: below 0 the view looks down), y and
# z (the heading: 0 looks north along y, a quarter turn either way east or
# west); the camera looks along its second column.
CAMERA_HEIGHT = 8 * METRE
CAMERA_PITCH = -0.6
CAMERA_HEADING_EAST = -1.5708
CAMERA_HEADING_WEST = 1.5708


# Where each objective's spawn areas stand (the x of their centre lines) and
# the level id of the first: team 0, the attackers, comes from the west and
# moves up as the objectives fall; team 1 holds the east end.
SPAWN_AREAS = (
    (40, YARD_X + AREA_INSET, 50, YARD_X + 3 * SLAB - AREA_INSET),            # objective 1: the two short ends
    (70, YARD_X + SLAB - AREA_INSET, 74, YARD_X + 3 * SLAB - AREA_INSET),     # objective 2: team 0 at the first crates
    (80, YARD_X + 3 * SLAB // 2 - 4 * METRE, 84, YARD_X + 3 * SLAB - AREA_INSET),  # objective 3: team 0 west of the mast
)


def spawn_areas(objective):
    """Task_New lines of an objective's two spawn areas (team 0, team 1) with their points."""
    centre_y = YARD_Y + SLAB
    west_id, west_x, east_id, east_x = SPAWN_AREAS[objective]
    lines = []
    for team, area_id, x in ((0, west_id, west_x), (1, east_id, east_x)):
        z = AREA_SIZE[2] // 2
        points = ['      Task_New(%d, "SpawnPoint", "Spawn %d-%d-%d", %d, %d, 0, 0)'
                  % (area_id + 1 + k, objective + 1, team, k + 1, x, centre_y + (k - 1) * POINT_SPACING)
                  for k in range(3)]
        # Each camera faces the mast: east from the west of it, west from the east.
        heading = CAMERA_HEADING_EAST if x < YARD_X + 3 * SLAB // 2 else CAMERA_HEADING_WEST
        lines.append('    Task_New(%d, "SpawnArea", "Team %d spawn %d", %d, %d, %d, 0, 0, 0.0, %d, %d, %d, %d, %d, %d, '
                     '%.1f, 0, %.4f, %d,\n'
                     % (area_id, team, objective + 1, x, centre_y, z, AREA_SIZE[0], AREA_SIZE[1], AREA_SIZE[2],
                        x, centre_y, z + CAMERA_HEIGHT, CAMERA_PITCH, heading, team) + ",\n".join(points) + ")")
    return lines


# The north gate: a 10 m glass section standing on the yard's north edge that
# slides 9.5 m along x (0.95 of its length) over 4 s, opened by the gate clock
# 20 s (600 ticks at 30 a second) after the level starts.
GATE_ID = 61
GATE_CLOCK_ID = 60
GATE_PANE_ID = 62
GATE_OPEN_TICKS = 20 * 30
GATE_SOUNDS = ("slide_stop", "slide_stop", "slide_roll", "door_unlatch", "slide_roll")


def gate():
    """The gate clock, the gate and its pane."""
    x = YARD_X + 3 * SLAB // 2
    y = YARD_Y + 2 * SLAB + METRE // 8
    z = 3 * METRE // 2
    return [
        'Task_DeclareParameters("LevelTimer", "Position", "ObjectPos", "Initial run", "bool8");',
        'Task_DeclareParameters("Door", "Position start", "ObjectPos", "Position stop X", "Real32", "Position stop Y",',
        '  "Real32", "Orientation", "Real32x9", "Model", "String16", "Max angle", "Real32", "Open time", "Real32",',
        '  "Pickable", "bool8", "Open Both Ways", "bool8", "Pick lock time (s)", "Real32", "Locked expression",',
        '  "VarString", "StopOnCollision", "bool8", "Link up to a portal", "bool8", "Open sound", "String16",',
        '  "Close sound", "String16", "Move sound", "String16", "Begin open sound", "String16", "Begin close sound",',
        '  "String16", "Open door expression", "VarString");',
        "// The north gate, opened by its clock 20 s after the start, and its pane. They stand at the",
        "// level's top: a Dynamic group of their own would become the level's current one, where the",
        "// network game puts the players' humans.",
        'Task_New(%d, "LevelTimer", "Gate clock", %d, %d, %d, TRUE);' % (GATE_CLOCK_ID, x, y, 0),
        'Task_New(%d, "Door", "North gate", %d, %d, %d, 0.95, 0.0, 0, 0, 0.0, "wall", 0.0, 4.0, FALSE, FALSE, 5.0,'
        % (GATE_ID, x, y, z),
        '    "", TRUE, FALSE, "%s", "%s", "%s", "%s", "%s", "LevelTimer_%d.nTick >= %d");'
        % (GATE_SOUNDS + (GATE_CLOCK_ID, GATE_OPEN_TICKS)),
        'Task_New(%d, "Glass", "Gate pane");' % GATE_PANE_ID,
    ]


# The objectives, in their order: (level id, name, highlight id, the highlighted
# object, its sprite, the language key of its label). Team 0 attacks them all.
OBJECTIVES = (
    (31, "Signal mast", 32, MAST_ID, "h_1", "mp/SIGNAL MAST"),
    (33, "North gate", 38, GATE_ID, "h_2", "mp/NORTH GATE"),
    (34, "Relay box", 39, RELAY_ID, "h_3", "mp/RELAY BOX"),
)
ATTACKERS = 0
# The areas that tell when the first two are taken: an attacker (a human of
# team 0, "CRITERIA_HUMAN0") standing in them. The mast's: 6 x 6 m around
# the footing; the gate's: the 10 m gateway, 3 m deep, which the closed
# gate's pane fills.
MAST_AREA_ID = 35
GATE_AREA_ID = 36
# The relay box's bomb site: 4 x 4 x 3 m around the box, live from the
# moment the relay box is the current objective.
RELAY_SITE_ID = 37


def highlights():
    lines = []
    for number, (_, name, hilight, target, sprite, label) in enumerate(OBJECTIVES, 1):
        colour = "MARKER_COLOR_YELLOW" if number < 3 else "MARKER_COLOR_RED"
        lines.append('Task_New(%d, "ComputerHilight", "%s", 0, 0, 0, "1", "%d", "COMPUTER:%s.spr", "MARKER_BOX",'
                     % (hilight, name, target, sprite))
        lines.append('  "%s", "%s", "%s INFO", %d);' % (colour, label, label, number))
    return lines


def objective_sites():
    """The two trigger areas and the bomb site, at the level's top: they count and latch as the level runs."""
    mast_x, mast_y = YARD_X + 3 * SLAB // 2, YARD_Y + SLAB
    gate_x, gate_y = YARD_X + 3 * SLAB // 2, YARD_Y + 2 * SLAB + METRE // 8
    # 3 m high from 0.5 m below the floor, so that a human's feet on the floor are inside.
    height = 3 * METRE
    centre_z = METRE
    return [
        *campaign_objects.lines("AreaActivate"),
        'Task_DeclareParameters("C4BombArea", "Position", "ObjectPos", "Orientation", "Real32x9", "Dimensions", "Real32x3",',
        '  "Active Expression", "VarString");',
        "// Where the objectives are taken: an attacker at the mast, an attacker in the gateway, the bomb site.",
        'Task_New(%d, "AreaActivate", "Mast area", %d, %d, %d, 0, 0, 0.0, %d, %d, %d, "CRITERIA_HUMAN%d");'
        % (MAST_AREA_ID, mast_x, mast_y, centre_z, 6 * METRE, 6 * METRE, height, ATTACKERS),
        'Task_New(%d, "AreaActivate", "Gateway", %d, %d, %d, 0, 0, 0.0, %d, %d, %d, "CRITERIA_HUMAN%d");'
        % (GATE_AREA_ID, gate_x, gate_y, centre_z, 10 * METRE, 3 * METRE, height, ATTACKERS),
        'Task_New(%d, "C4BombArea", "Relay box site", %d, %d, %d, 0, 0, 0.0, %d, %d, %d, "NetMission_eCurrentObjective == 3");'
        % (RELAY_SITE_ID, RELAY_X, RELAY_Y, centre_z, 4 * METRE, 4 * METRE, height),
    ]


def taken_by_attacker(area_id, number):
    """An objective taken by an attacker in the area; the area's last counted client is the one who did it."""
    return ("AreaActivate_%d.nActive > 0 && NetObjective_NotifyWhoDidIt(%d, AreaActivate_%d.nClientID) == 0"
            % (area_id, number, area_id))


def bombed_by_attacker(site_id, number):
    """An objective done when the bomb at the site went off; the one who planted it did it."""
    return ("C4BombArea_%d.isExploded && NetObjective_NotifyWhoDidIt(%d, C4BombArea_%d.nClientID) == 0"
            % (site_id, number, site_id))


# The start camera: 12 m above the middle of the yard.
START_CAMERA_HEIGHT = 12 * METRE


def mission_tasks():
    """The mission, its three objectives (the relay box needs the C4 bomb) and their spawn areas."""
    expressions = (
        (taken_by_attacker(MAST_AREA_ID, 1), "", "FALSE"),
        (taken_by_attacker(GATE_AREA_ID, 2), "", "FALSE"),
        (bombed_by_attacker(RELAY_SITE_ID, 3), "C4BombArea_%d.isDisarmed" % RELAY_SITE_ID, "TRUE"),
    )
    lines = [
        'Task_DeclareParameters("Network_Mission", "Start Camera Position", "ObjectPos", "Start Camera Orientation",',
        '  "Real32x9", "Mission Violated Expression", "VarString");',
        'Task_DeclareParameters("Network_Objective", "Objective Expression", "VarString",',
        '  "Objective Failed Expression", "VarString", "Order number for objective", "Int32",',
        '  "Team this objective is for", "Int32", "Time for objective", "Int32",',
        '  "Is the c4 bomb required for this objective", "bool8");',
        "// The multiplayer mission: team 0 attacks the mast, then the gate, then blows up the relay box;",
        "// each objective holds the spawn areas of both teams while it is the current one.",
        'Task_New(%d, "Network_Mission", "Mission", %d, %d, %d, 0, 0, 0.0, "",'
        % (MAP_ID, YARD_X + 3 * SLAB // 2, YARD_Y + SLAB, START_CAMERA_HEIGHT),
    ]
    objectives = []
    for index, ((level_id, name, _, _, _, _), (done, failed, bomb)) in enumerate(zip(OBJECTIVES, expressions)):
        objectives.append('  Task_New(%d, "Network_Objective", "%s", "%s", "%s", %d, %d, 0, %s,\n'
                          % (level_id, name, done, failed, index + 1, ATTACKERS, bomb)
                          + ",\n".join(spawn_areas(index)) + ")")
    lines.append(",\n".join(objectives) + ");")
    return lines


def level():
    centre_x = YARD_X + 3 * SLAB // 2
    centre_y = YARD_Y + SLAB
    lines = [
        "// Map 30's level: a yard of six slabs with four crates as cover and the",
        "// relay box, lit at noon, the map computer's highlights of the objectives,",
        "// the areas that tell when they are taken, the multiplayer mission with its",
        "// three objectives and each objective's spawn areas for the two teams, the",
        "// north gate and the level's flow. Made by scripts/make_mp01_level.py.",
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
        'Task_DeclareParameters("GlobalLight", "Radiosity intensity ", "Real32");',
        'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",',
        '  "Fog color terrain", "RGB", "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",',
        '  "Sky color", "RGB");',
        'Task_New(20, "GlobalLight", "Daylight", 1000,',
        '  Task_New(21, "GlobalLightKeyframe", "Noon", 12.0, %s, %s, 0, %s, %s));'
        % (rgb(DAY_GROUND), rgb(DAY_SKY), rgb(DAY_OBJECTS), rgb(DAY_SKY)),
        'Task_New(1, "Static", "",',
    ]
    items = ['  Task_New(%d, "EditRigidObj", "%s", %d, %d, %d, 0, 0, 0.0, "%s", 5, 0, 0)'
             % (100 + n, name, x, y, z, model) for n, (name, x, y, z, model) in enumerate(yard())]
    assert yard()[MAST_ID - 100][0] == "Mast footing"
    lines.append(",\n".join(items) + ");")
    lines += [
        "// The map computer's highlights of the three objectives: the mast (spawn points face it),",
        "// the north gate and the relay box.",
        'Task_DeclareParameters("ComputerHilight", "Position", "Real64x3", "Hilight", "VarString", "TaskID", "String256",',
        '  "Click to select sprite", "String256", "Marker mesh", "String32", "Marker color", "String32",',
        '  "Title text resource", "String256", "Info text resource", "String256", "Objective", "Int32");',
    ] + highlights() + [
        'Task_DeclareParameters("SpawnArea", "Position", "ObjectPos", "Orientation", "Real32x9", "Dimentions", "Real32x3",',
        '  "Camera Position", "ObjectPos", "Camera Orientation", "Real32x9", "Team", "Int32");',
        'Task_DeclareParameters("SpawnPoint", "Position", "ObjectPos", "Gamma", "Angle");',
    ] + objective_sites() + mission_tasks()
    lines += [
        'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",',
        '  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
    ] + gate() + [
        "// The level's flow, last: it starts the level at noon and sets no end.",
        'Task_New(2, "LevelFlow", "Flow", %d, %d, %d, 12.0, "", "", 0, 0);' % (centre_x, centre_y, 2 * METRE),
    ]
    return "\n".join(lines) + "\n"


def compile_script(tool, name):
    subprocess.run([tool, "compile", name], cwd=DATA, check=True, stdout=subprocess.DEVNULL)
    listing = os.path.join(DATA, os.path.splitext(name)[0] + ".qas")
    if os.path.exists(listing):
        os.remove(listing)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mp01_level: no tessavoor-tool at %s" % tool)
    os.makedirs(os.path.join(DATA, MISSION), exist_ok=True)
    for name, text in (("mission.qsc", mission()), ("objects.qsc", level())):
        with open(os.path.join(DATA, MISSION, name), "w", newline="\n") as out:
            out.write(text)
        compile_script(tool, os.path.join(MISSION, name))
    print("wrote", os.path.join("data", MISSION, "mission.qsc"), "and objects.qsc with their images")


if __name__ == "__main__":
    main()
