#!/usr/bin/env python3
"""Appends mission 4's map computer objects to its level file.

  missions/m04/objects.qsc   after the marker line of make_mission4_level.py:
                             two guards (level ids 70, 71, team 1) at the
                             gap between the glass walls; two objective sets
                             (61: check the crates, find the gap; 62, valid
                             once both are met: cross to the yard's north
                             side before the guard changes); three map
                             highlights (63 the six crates, 64 the two
                             guards, 65 a marker at the gap itself); and the
                             mission's logic: the three places the player
                             must reach (AreaActivate 66 by the crates, 67 in
                             the gap, 68 the north side), the edit variables
                             that keep the first two visits (72, 73), the
                             minute's clock (MissionTimer 69), HQ's messages
                             and the score targets.

Each block is written once: a block whose first line is already in the file
is left alone. The level is compiled again (objects.qvm beside it).

Usage: scripts/make_mission4_objects.py [--tool build/bin/tessavoor-tool]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402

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
PLAYER = (YARD_X + 30 * METRE, YARD_Y + 10 * METRE)
# The objectives' expressions: the visits the edit variables keep, the north
# side reached, and the guard changing a minute (1800 steps) in.
CRATES_CHECKED = "EditVariable_72.nValue > 0"
GAP_FOUND = "EditVariable_73.nValue > 0"
NORTH_SIDE = "AreaActivate_68.nActive > 0"
TIME_UP = "LevelFlow_2.nTick >= 1800"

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
        "// Mission 4's objectives: the first set holds (it has no validity expression); the second once the first is met.",
        *campaign_objects.lines("DefineComputerObjective"),
        'Task_New(61, "DefineComputerObjective", "First objectives", "",',
        '  "m04_check_crates", 118, "%s", "",' % CRATES_CHECKED,
        '  "m04_find_gap", 70, "%s", "");' % GAP_FOUND,
        'Task_New(62, "DefineComputerObjective", "Second objectives",',
        '  "%s && %s",' % (CRATES_CHECKED, GAP_FOUND),
        '  "m04_cross_yard", 0, "%s", "",' % NORTH_SIDE,
        '  "m04_before_change", 71, "%s", "%s");' % (NORTH_SIDE, TIME_UP),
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
    "\n".join([
        "// Mission 4's logic: the places the player must reach, the visits kept, the clock, HQ's messages.",
        'Task_DeclareParameters("EditVariable", "Position", "ObjectPos", "Initial value", "Int32", "Add", "VarString",',
        '  "Sub", "VarString");',
        *campaign_objects.lines("AreaActivate"),
        'Task_DeclareParameters("MissionTimer", "Start Timer Expression", "VarString",',
        '  "Pause Timer Expression", "VarString", "Time In Seconds", "Real32");',
        *campaign_objects.lines("StatusMessage"),
        *campaign_objects.lines("MissionScoreSettings"),
        # By the crates: 8 x 4 m on their north side; in the gap: 4 x 2 m; the north side: the yard's
        # width, 4 m deep, 6 m north of the walls (past the guards); all 3 m high.
        'Task_New(8, "Dynamic", "Logic",',
        '  Task_New(66, "AreaActivate", "By the crates", %d, %d, 6144, 0, 0, 0.0, %d, %d, 12288, "CRITERIA_HUMANPLAYER"),'
        % (YARD_X + int(6.5 * METRE), YARD_Y + int(9.5 * METRE), 8 * METRE, 4 * METRE),
        '  Task_New(67, "AreaActivate", "In the gap", %d, %d, 6144, 0, 0, 0.0, %d, %d, 12288, "CRITERIA_HUMANPLAYER"),'
        % (GAP_X, WALL_Y, 4 * METRE, 2 * METRE),
        '  Task_New(68, "AreaActivate", "North side", %d, %d, 6144, 0, 0, 0.0, %d, %d, 12288, "CRITERIA_HUMANPLAYER"),'
        % (GAP_X, WALL_Y + 8 * METRE, 40 * METRE, 4 * METRE),
        '  Task_New(72, "EditVariable", "Crates checked", %d, %d, 0, 0, "AreaActivate_66.nActive > 0", ""),'
        % (YARD_X + int(6.5 * METRE), YARD_Y + int(9.5 * METRE)),
        '  Task_New(73, "EditVariable", "Gap found", %d, %d, 0, 0, "AreaActivate_67.nActive > 0", ""),' % (GAP_X, WALL_Y),
        '  Task_New(69, "MissionTimer", "Guard change", "1", "", 60),',
        '  Task_New(74, "StatusMessage", "HQ briefing", %d, %d, 0, "LevelFlow_2.nTick >= 5",' % PLAYER,
        '    "m04_hq_briefing1, m04_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 5.0),',
        '  Task_New(75, "StatusMessage", "Guard change", %d, %d, 0, "%s",' % (PLAYER + (TIME_UP,)),
        '    "m04_failed_time", "STATUSSCREEN:note.spr", "", 1, 6.0));',
        "// The score targets of the three ranks: time in seconds, times spotted,",
        "// loads, health and accuracy in percent.",
        'Task_New(76, "MissionScoreSettings", "Score",',
        '  60, 5, 10, 25, 0,',
        '  30, 2, 5, 50, 0,',
        '  15, 0, 2, 75, 0);',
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
