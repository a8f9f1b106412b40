#!/usr/bin/env python3
"""Appends mission 4's map computer objects to its level file.

  missions/m04/objects.qsc   after the marker line of make_mission4_level.py:
                             two guards (level ids 70, 71, team 1) at the
                             gap between the glass walls; two objective sets
                             (61: check the crates, find the gap; 62, not
                             valid yet: cross the yard unseen); and
                             three map highlights (63 the six crates, 64 the
                             two guards, 65 a marker at the gap itself).

Each block is written once: a block whose first line is already in the file
is left alone. The level is compiled again (objects.qvm beside it).

Usage: scripts/make_mission4_objects.py [--tool build/bin/tessavoor-tool]
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "m04")
MARKER = "// --- Appended blocks (kept when this script runs again) ---"
METRE = 4096
YARD_X = 61440
YARD_Y = 61440
WALL_Y = YARD_Y + 28 * METRE
GAP_X = YARD_X + 20 * METRE   # between the walls at 14 m and 26 m (each 10 m long)
CRATES = "118-123"             # the six crates (level ids 100 + 18 .. 100 + 23)

BLOCKS = [
    "\n".join([
        "// Mission 4's guards: two soldiers of team 1 north of the gap between the glass walls.",
        'Task_DeclareParameters("HumanSoldier", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16",',
        '  "Team", "Int32", "Weapon", "VarString", "Bone Heirachy", "Int32", "Stand Animation", "Int32");',
        'Task_New(7, "Dynamic", "Guards",',
        '  Task_New(70, "HumanSoldier", "Guard west", %d, %d, 0, -1.5707964, "rsg_1", 1,'
        % (GAP_X - 3 * METRE, WALL_Y + 4 * METRE),
        '    "Human_AddWeapon(WEAPON_ID_RIFLE) + Human_AddAmmo(AMMO_ID_556X45, 60)", 1, -1),',
        '  Task_New(71, "HumanSoldier", "Guard east", %d, %d, 0, -1.5707964, "rsg_1", 1,'
        % (GAP_X + 3 * METRE, WALL_Y + 4 * METRE),
        '    "Human_AddWeapon(WEAPON_ID_RIFLE) + Human_AddAmmo(AMMO_ID_556X45, 60)", 1, -1));',
    ]),
    "\n".join([
        "// Mission 4's objectives: the first set holds (it has no validity expression); the second is not valid yet.",
        'Task_DeclareParameters("DefineComputerObjective", "Objectives Valid", "VarString",',
        '  "Objective 1 Text Resource", "String32", "Objective 1 Link To Position", "Int32",',
        '  "Objective 1 Complete Expression", "VarString", "Objective 1 Failed Expression", "VarString",',
        '  "Objective 2 Text Resource", "String32", "Objective 2 Link To Position", "Int32",',
        '  "Objective 2 Complete Expression", "VarString", "Objective 2 Failed Expression", "VarString");',
        'Task_New(61, "DefineComputerObjective", "First objectives", "",',
        '  "m04_check_crates", 118, "", "",',
        '  "m04_find_gap", 70, "", "");',
        'Task_New(62, "DefineComputerObjective", "Second objectives",',
        '  "0",',
        '  "m04_cross_yard", 0, "", "",',
        '  "m04_avoid_guards", 71, "", "");',
    ]),
    "\n".join([
        "// Mission 4's map highlights: the crates (boxes, yellow), the guards (red diamonds) and the gap.",
        'Task_DeclareParameters("ComputerHilight", "Position", "Real64x3", "Hilight", "VarString", "TaskID", "String256",',
        '  "Click to select sprite", "String256", "Marker mesh", "String32", "Marker color", "String32",',
        '  "Title text resource", "String256", "Info text resource", "String256", "Objective", "Int32");',
        'Task_New(63, "ComputerHilight", "Crates", 0, 0, 0, "1", "%s", "COMPUTER:h_cabinet.spr", "MARKER_BOX",' % CRATES,
        '  "MARKER_COLOR_YELLOW", "m04/CRATES", "m04/CRATES INFO", 0);',
        'Task_New(64, "ComputerHilight", "Guards", 0, 0, 0, "1", "70-71", "COMPUTER:h_guard.spr", "3",',
        '  "MARKER_COLOR_RED", "m04/GUARDS", "m04/GUARDS INFO", 1);',
        'Task_New(65, "ComputerHilight", "Gap", %d, %d, 0, "1", "", "COMPUTER:h_1.spr", "MARKER_NONE",' % (GAP_X, WALL_Y),
        '  "MARKER_COLOR_NONE", "", "", -1);',
    ]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission4_objects: no tessavoor-tool at %s" % tool)
    path = os.path.join(DATA, MISSION, "objects.qsc")
    with open(path) as f:
        text = f.read()
    if MARKER not in text:
        sys.exit("make_mission4_objects: run make_mission4_level.py first (no marker line)")
    for block in BLOCKS:
        if block.splitlines()[0] not in text:
            text = text.rstrip("\n") + "\n" + block + "\n"
    with open(path, "w") as f:
        f.write(text)
    subprocess.run([tool, "compile", os.path.join(MISSION, "objects.qsc")], cwd=DATA, check=True)
    os.remove(os.path.join(DATA, MISSION, "objects.qas"))
    print("wrote", os.path.join("data", MISSION, "objects.qsc"), "and its image")


if __name__ == "__main__":
    main()
