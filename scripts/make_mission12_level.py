#!/usr/bin/env python3
"""Makes mission 12, the depot with part of its contents kept in a sub-level.

  missions/m12/mission.qsc   the definition (id 12, "Level12"): the depot of the
                             building package as its location (levels/building,
                             "building") and the objects package (levels/objects,
                             "objects") as its level
  missions/m12/objects.qsc   the level: the depot as a Building (at 100000,
                             100000, 100000; lobby y 0..4 m, study 4..8 m), the
                             player in the lobby facing the study, the level
                             flow, SubLevel_40 naming missions/m12/sub.qsc,
                             and Lift_5 in the yard east of the depot, a goods
                             lift with three stops 3 m apart (Floor_6 to _8)
                             at 2 m/s, always sent up
  missions/m12/sub.qsc       the sub-level: two 1 m pine crates of explosives
                             in the study (ExplodeObject_41 and _42, 0.1 m
                             apart) and the light switch on the lobby's east
                             wall 1.4 m up (Switch_43)
  the images (.qvm) of the three scripts

Usage: scripts/make_mission12_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_objects_package.py; the
results are committed. Running it twice gives the same bytes.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The depot's measures, the crates and the script compiler are mission 10's.
from make_mission10_level import (BX, BY, BZ, DATA, DEPTH, HALF_WIDTH, METRE, QUARTER, ROOT,  # noqa: E402
                                  compile_script, explode_object, real)

MISSION = os.path.join("missions", "m12")
# Two crates 0.1 m apart in the study, as in mission 10.
CRATE_Y = BY + DEPTH + 3 * METRE
CRATE_OFFSET = 2253


def mission():
    return "\n".join([
        "// Mission 12: the depot with its crates and switch in a sub-level of their",
        "// own (scripts/make_mission12_level.py).",
        'DefineMission(12, "T", "W", "N", "X",',
        '              "Depot Stores",',
        '              "Find the crates in the study and blow them.",',
        '              "Night",',
        '              "missions/m12",',
        '              "levels/building",',
        '              "levels/objects",',
        '              "building",',
        '              "objects",',
        '              "mission12.spr");',
    ]) + "\n"


LEVEL_DECLARATIONS = [
    'Task_DeclareParameters("Building", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Inside ambient", "RGB");',
    'Task_DeclareParameters("SubLevel", "Sublevel filename", "String256");',
    'Task_DeclareParameters("Lift", "Max speed", "Real32", "Floor up", "VarString", "Floor down", "VarString",',
    '  "Can start", "VarString");',
    'Task_DeclareParameters("Floor", "Position", "ObjectPos", "Orientation", "Real32x9");',
    'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
    '  "Weapon", "VarString", "1st Person Model", "String16");',
    'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",',
    '  "VarString");',
    'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",',
    '  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
]

SUB_DECLARATIONS = [
    'Task_DeclareParameters("Switch", "Position", "ObjectPos", "Orientation", "Real32x9", "Initial on", "bool8",',
    '  "On model", "String16", "On pressed model", "String16", "Off model", "String16", "Off pressed model", "String16",',
    '  "Destroyed model", "String16", "Destructable", "bool8");',
    'Task_DeclareParameters("ExplodeObject", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Destroyed model", "String16", "Damage scale", "Real32", "Explosion radius", "Real32",',
    '  "Explosion falloff radius", "Real32", "Explosion damage scale", "Real32", "Explosion delay", "Real32",',
    '  "Explosion fragments", "Int32", "Explosion fireballs", "Int32", "Explosion sound", "String16");',
]

# The player stands in the middle of the lobby, 1 m before the study's wall, facing +y.
PLAYER_X = BX
PLAYER_Y = BY + DEPTH - METRE
# The goods lift stands 8 m east of the depot's east wall; its stops are 3 m
# (a storey) apart and it travels at 2 m/s.
LIFT_X = BX + HALF_WIDTH + 8 * METRE
LIFT_Y = BY + METRE
STOREY = 3 * METRE


def lift():
    stops = ",\n".join('    Task_New(%d, "Floor", "Stop %d", %d, %d, %d, 0, 0, 0)'
                        % (6 + k, k, LIFT_X, LIFT_Y, BZ + k * STOREY) for k in range(3))
    return '  Task_New(5, "Lift", "Goods lift", 2.0, "1", "0", "1",\n' + stops + "),"


def level():
    lines = [
        "// Mission 12's level: the depot, the player in its lobby and the sub-level",
        "// that holds the study's crates and the switch. Made by",
        "// scripts/make_mission12_level.py.",
    ] + LEVEL_DECLARATIONS + [
        'Task_New(30, "Static", "",',
        '  Task_New(2, "Building", "Depot", %d, %d, %d, 0, 0, 0, "house", 0.3, 0.3, 0.35));' % (BX, BY, BZ),
        'Task_New(31, "Dynamic", "",',
        '  Task_New(40, "SubLevel", "Stores", "missions/m12/sub.qsc"),',
        lift(),
        '  Task_New(0, "HumanPlayer", "Player", %d, %d, %d, 0, "velko_1", 0, "", "000_01_1",' % (PLAYER_X, PLAYER_Y, BZ),
        '    Task_New(-1, "HumanPlayerInput", "Input", "", "")));',
        'Task_New(1, "LevelFlow", "Flow", %d, %d, %d, 22.0, "", "", 0, 0);' % (BX, BY, BZ + METRE // 4),
    ]
    return "\n".join(lines) + "\n"


def sub_level():
    lines = [
        "// Mission 12's stores: run under SubLevel_40 of the level each time its",
        "// parameters are applied. Made by scripts/make_mission12_level.py.",
    ] + SUB_DECLARATIONS + [
        explode_object(41, "Crate west", BX - CRATE_OFFSET, CRATE_Y).strip() + ";",
        explode_object(42, "Crate east", BX + CRATE_OFFSET, CRATE_Y).strip() + ";",
        'Task_New(43, "Switch", "Light switch", %d, %d, %d, 0, 0, %s, FALSE, "360_15_1", "360_16_1", "360_17_1",'
        ' "360_18_1", "360_19_1", TRUE);' % (BX + HALF_WIDTH - 102, BY + 10 * METRE // 4, BZ + 14 * METRE // 10,
                                             real(QUARTER)),
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission12_level: no tessavoor-tool at %s" % tool)
    os.makedirs(os.path.join(DATA, MISSION), exist_ok=True)
    for name, text in (("mission.qsc", mission()), ("objects.qsc", level()), ("sub.qsc", sub_level())):
        with open(os.path.join(DATA, MISSION, name), "w", newline="\n") as out:
            out.write(text)
    for script in ("mission.qsc", "objects.qsc", "sub.qsc"):
        compile_script(tool, os.path.join(MISSION, script))
    print("wrote", os.path.join("data", MISSION), "(definition, level, sub-level and their images)")


if __name__ == "__main__":
    main()
