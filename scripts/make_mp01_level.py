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
                              mast in the middle of the yard, the daylight
                              GlobalLight 20, the map computer's highlight of
                              the mast (objective 1), the LevelFlow 2 at noon
                              in the middle of the yard, and the multiplayer
                              mission 30 (Network_Mission) with its one
                              objective 31 (Network_Objective, order number 1)
                              holding a spawn area per team at the two short
                              ends of the yard (team 0 west, team 1 east),
                              each with three spawn points on the floor a
                              4 m apart across the yard; on the yard's north
                              edge a 10 m sliding gate (the world package's
                              glass "wall", Door 61) that the gate clock
                              (LevelTimer 60, 30 ticks a second) opens 20 s
                              after the level starts, and the gate's pane
                              (Glass 62)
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
        "// where two teams fight over one objective. Made by scripts/make_mp01_level.py.",
        'DefineMission(%d, "M", "U", "L", "T",' % MAP_ID,
        '              "Courtyard",',
        '              "Two teams fight for the signal mast in the middle of the yard.",',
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
    return rigid


# The mast footing's level id (the objects of the yard are numbered from 100).
MAST_ID = 110
# A spawn area: 4 m deep along the yard, 12 m across it, 2 m high, standing on the floor.
AREA_SIZE = (4 * METRE, 12 * METRE, 2 * METRE)
AREA_INSET = 2 * METRE      # from the yard's short end to the area's centre line
POINT_SPACING = 4 * METRE
# The spawn-selection camera: 8 m above the area's centre.
CAMERA_HEIGHT = 8 * METRE


def spawn_areas():
    """Task_New lines of the two spawn areas (team 0 west, team 1 east) with their points."""
    centre_y = YARD_Y + SLAB
    lines = []
    for team, x in ((0, YARD_X + AREA_INSET), (1, YARD_X + 3 * SLAB - AREA_INSET)):
        area_id = 40 + 10 * team
        z = AREA_SIZE[2] // 2
        points = ['      Task_New(%d, "SpawnPoint", "Spawn %d-%d", %d, %d, 0, 0)'
                  % (area_id + 1 + k, team, k + 1, x, centre_y + (k - 1) * POINT_SPACING) for k in range(3)]
        lines.append('    Task_New(%d, "SpawnArea", "Team %d spawn", %d, %d, %d, 0, 0, 0.0, %d, %d, %d, %d, %d, %d, 0, 0, 0.0, %d,\n'
                     % (area_id, team, x, centre_y, z, AREA_SIZE[0], AREA_SIZE[1], AREA_SIZE[2],
                        x, centre_y, z + CAMERA_HEIGHT, team) + ",\n".join(points) + ")")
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


def level():
    centre_x = YARD_X + 3 * SLAB // 2
    centre_y = YARD_Y + SLAB
    lines = [
        "// Map 30's level: a yard of six slabs with four crates as cover, lit at",
        "// noon, the map computer's highlight of the mast, the level's flow, and",
        "// the multiplayer mission with its one objective and the two teams'",
        "// spawn areas. Made by scripts/make_mp01_level.py.",
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
        'Task_DeclareParameters("GlobalLight", "Radiosity intensity ", "Real32");',
        'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",',
        '  "Fog color terrain", "RGB", "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",',
        '  "Sky color", "RGB");',
        'Task_DeclareParameters("Network_Objective", "Order number for objective", "Int32");',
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
        "// The map computer's highlight of the objective: the mast; spawn points face it.",
        'Task_DeclareParameters("ComputerHilight", "Position", "Real64x3", "Hilight", "VarString", "TaskID", "String256",',
        '  "Click to select sprite", "String256", "Marker mesh", "String32", "Marker color", "String32",',
        '  "Title text resource", "String256", "Info text resource", "String256", "Objective", "Int32");',
        'Task_New(32, "ComputerHilight", "Signal mast", 0, 0, 0, "1", "%d", "COMPUTER:h_1.spr", "MARKER_BOX",' % MAST_ID,
        '  "MARKER_COLOR_YELLOW", "mp/SIGNAL MAST", "mp/SIGNAL MAST INFO", 1);',
        'Task_DeclareParameters("SpawnArea", "Position", "ObjectPos", "Orientation", "Real32x9", "Dimentions", "Real32x3",',
        '  "Camera Position", "ObjectPos", "Camera Orientation", "Real32x9", "Team", "Int32");',
        'Task_DeclareParameters("SpawnPoint", "Position", "ObjectPos", "Gamma", "Angle");',
        "// The multiplayer mission and its objective (number 1) with a spawn area per team.",
        'Task_New(%d, "Network_Mission", "Mission",' % MAP_ID,
        '  Task_New(%d, "Network_Objective", "Signal mast", 1,' % (MAP_ID + 1),
        ",\n".join(spawn_areas()) + "));",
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
