#!/usr/bin/env python3
"""Makes mission 4's level: the yard the map computer is shown on.

  missions/m04/objects.qsc   the level (models of the world package,
                             levels/world/world.mtp): a 40 x 40 m yard of
                             sixteen 10 x 10 m slabs whose tops are the floor
                             at z 0; two 10 m glass walls across its north
                             half; a row of six 1 m crates in the south west;
                             the player (level id 0, team 0) in the yard's
                             south east facing north; the noon light; the
                             level's flow (level id 2, after the player: it
                             starts the level and the camera that follows
                             him); the models' 300 m cut-off, beyond the map
                             camera's 225 m; and the map computer's area
                             limit (level id 60), a 200 m square around the
                             yard's centre. Later blocks of the file
                             (objectives, highlights, plans, a remote mine,
                             soldiers) are appended after the marker line
                             this script writes last, and kept when it runs
                             again.

Usage: scripts/make_mission4_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root; it compiles the level and mission.qsc with the
tool (objects.qvm and mission.qvm beside them). The files are committed.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "m04")
METRE = 4096
SLAB = 10 * METRE
YARD_X = 61440           # south west corner of the yard
YARD_Y = 61440
YARD_SIDE = 4 * SLAB     # 40 m
CENTRE_X = YARD_X + YARD_SIDE // 2
CENTRE_Y = YARD_Y + YARD_SIDE // 2
PLAYER_X = YARD_X + 30 * METRE
PLAYER_Y = YARD_Y + 10 * METRE
LIMIT_SIDE_M = 200.0
MARKER = "// --- Appended blocks (kept when this script runs again) ---"


def level():
    rigid = []
    for i in range(4):
        for j in range(4):
            x = YARD_X + SLAB // 2 + i * SLAB
            y = YARD_Y + SLAB // 2 + j * SLAB
            rigid.append(("Floor %d" % (4 * i + j + 1), x, y, -METRE // 4, 0.0, "slab"))
    # Two glass walls along x across the north half, 3 m high, with a 2 m gap between them.
    wall_y = YARD_Y + 28 * METRE
    rigid.append(("Wall west", YARD_X + 14 * METRE, wall_y, 3 * METRE // 2, 0.0, "wall"))
    rigid.append(("Wall east", YARD_X + 26 * METRE, wall_y, 3 * METRE // 2, 0.0, "wall"))
    for k in range(6):
        rigid.append(("Crate %d" % (k + 1), YARD_X + 4 * METRE + k * METRE, YARD_Y + 6 * METRE, METRE // 2, 0.0,
                      "box"))
    lines = [
        "// Mission 4: a 40 m yard seen on the map computer: slabs, two glass walls,",
        "// a row of crates, the player and the map's area limit.",
        "// Made by scripts/make_mission4_level.py.",
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
        'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
        '  "Weapon", "VarString", "1st Person Model", "String16");',
        'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",',
        '  "VarString");',
        'Task_DeclareParameters("DefineComputerLimit", "Position", "Real64x3", "Quadrant Size (m)", "Real32");',
        'Task_New(1, "Static", "",',
    ]
    items = []
    for n, (name, x, y, z, turn, model) in enumerate(rigid):
        items.append('  Task_New(%d, "EditRigidObj", "%s", %d, %d, %d, 0, 0, %s, "%s", 5, 0, 0)'
                     % (100 + n, name, x, y, z, repr(turn), model))
    lines.append(",\n".join(items) + ");")
    lines += [
        'Task_New(6, "Dynamic", "",',
        '  Task_New(0, "HumanPlayer", "Player", %d, %d, 0, 0.0, "velko_1", 0, "Human_AddWeapon(WEAPON_ID_KNIFE)",'
        % (PLAYER_X, PLAYER_Y),
        '    "000_01_1", Task_New(-1, "HumanPlayerInput", "Input", "", "")));',
        # Noon over the yard, and the level's flow after the player: it starts the level and the camera that follows him.
        'Task_DeclareParameters("GlobalLight", "Radiosity intensity ", "Real32");',
        'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",',
        '  "Fog color terrain", "RGB", "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",',
        '  "Sky color", "RGB");',
        'Task_DeclareParameters("Dirlight", "Sun/Moon Texture", "String32", "Sun/Moon Size", "Real32",',
        '  "Shadow intensity", "Real32");',
        'Task_DeclareParameters("DirlightKeyframe", "Time", "Real32", "Beta", "Angle", "Gamma", "Angle",',
        '  "Front Color", "RGB", "Back Color", "RGB");',
        'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",',
        '  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
        'Task_New(80, "GlobalLight", "Daylight", 1000,',
        '  Task_New(81, "GlobalLightKeyframe", "Noon", 12, 0.5, 0.5, 0.5, 0.6, 0.7, 0.9, 0.1, 0.5, 0.5, 0.5,',
        '    0.6, 0.75, 1));',
        'Task_New(82, "Dirlight", "Sun", "sun.tex", 32, 0.25,',
        '  Task_New(83, "DirlightKeyframe", "Noon", 12, 1.2, 1.5708, 1, 1, 0.95, 0.15, 0.15, 0.2));',
        'Task_New(2, "LevelFlow", "Flow", %d, %d, 4096, 12.0, "", "", 0, 0);' % (CENTRE_X, CENTRE_Y),
        # The yard's models stay drawn out to 300 m, so that the map camera 225 m above shows them.
        'Task_DeclareParameters("ModelLODSettings", "Model", "String16", "Distance to LOD 2", "Real32",',
        '  "Distance to LOD 3", "Real32", "Distance to LOD 4", "Real32", "Distance to LOD 5", "Real32",',
        '  "Distance to cutoff", "Real32");',
        'Task_New(-1, "ModelLODSettings", "Slab", "slab", 0, 0, 0, 0, 300);',
        'Task_New(-1, "ModelLODSettings", "Wall", "wall", 0, 0, 0, 0, 300);',
        'Task_New(-1, "ModelLODSettings", "Crate", "box", 0, 0, 0, 0, 300);',
        'Task_New(60, "DefineComputerLimit", "Map limit", %d, %d, 0, %s);' % (CENTRE_X, CENTRE_Y, repr(LIMIT_SIDE_M)),
        MARKER,
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission4_level: no tessavoor-tool at %s" % tool)
    path = os.path.join(DATA, MISSION, "objects.qsc")
    appended = ""
    if os.path.exists(path):
        with open(path) as old:
            text = old.read()
        if MARKER in text:
            appended = text.split(MARKER + "\n", 1)[1] if (MARKER + "\n") in text else ""
    with open(path, "w") as out:
        out.write(level() + appended)
    for name in ("mission.qsc", "objects.qsc"):
        subprocess.run([tool, "compile", os.path.join(MISSION, name)], cwd=DATA, check=True)
        os.remove(os.path.join(DATA, MISSION, name[:-4] + ".qas"))
    print("wrote", os.path.join("data", MISSION, "objects.qsc"), "and its image")


if __name__ == "__main__":
    main()
