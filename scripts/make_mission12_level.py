#!/usr/bin/env python3
"""Makes mission 12, the depot with part of its contents kept in a sub-level.

  missions/m12/mission.qsc   the definition (id 12, "Level12"): the depot of the
                             building package as its location (levels/building,
                             "building") and the objects package (levels/objects,
                             "objects") as its level
  missions/m12/objects.qsc   the level: the depot as a Building (at 100000,
                             100000, 100000; lobby y 0..4 m, study 4..8 m), the
                             player on the roof of the yard's water tank
                             (below) looking at the elevator's car, the level
                             flow, SubLevel_40 naming missions/m12/sub.qsc,
                             and Lift_5 in the yard east of the depot, a goods
                             lift with three stops 3 m apart (Floor_6 to _8)
                             at 2 m/s, always sent up (its car lift_1);
                             the yard east of the lift: an elevator shaft
                             (SplineObj_50, four stops 3 m apart, 51 to 54)
                             whose car (Elevator_55, 2 m/s) is always sent
                             to the top, its floor indicator (56) lit while
                             it moves, a floor conveyor 4 m long along x
                             (ConveyorBelt_58, 0.5 m/s) with a soldier
                             (HumanSoldier_59) 0.5 m from its west end; a
                             ceiling
                             fan in the lobby (RotatingObject_57, 1 turn a
                             second), a 3 m ladder on the depot's east wall
                             (Ladder_60), two telephone wires north of the
                             depot from 4 m up, 30 m rising 1 m (Wire_61)
                             and 25 m rising 1 m (Wire_62), and a filing
                             cabinet with two drawers against the lobby's
                             west wall (Cabinet_63); a water tank 6 m east
                             of the shaft (EditRigidObj_64, tank_1) whose
                             model carries a 3 m ladder up its north face
                             as a magic object; the depot's lamps at night
                             (GlobalLight_70, mission 10's); the yard's
                             concrete apron (EditRigidObj_66, yard_1) under
                             it all; the player carries the knife; the
                             mission: search the filing cabinet for the
                             stores manifest and climb the wall ladder onto
                             the depot's roof (AreaActivate_67), within the
                             relief watch's five minutes (MissionTimer_68),
                             its objectives (69), score targets (74) and HQ's
                             messages (75, 76)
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
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402
# The depot's measures, the crates and the script compiler are mission 10's.
from make_mission10_level import (BX, BY, BZ, DATA, DEPTH, HALF_WIDTH, LOGIC_DECLARATIONS, METRE, QUARTER,  # noqa: E402
                                  ROOT, compile_script, explode_object, night_light, real)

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
        '              "Get down from the water tank behind the soldier on watch, take the stores manifest from the lobby'
        ' and climb onto the depot roof.",',
        '              "Night",',
        '              "missions/m12",',
        '              "levels/building",',
        '              "levels/objects",',
        '              "building",',
        '              "objects",',
        '              "mission12.spr");',
    ]) + "\n"


LEVEL_DECLARATIONS = [
    'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
    'Task_DeclareParameters("Building", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Inside ambient", "RGB");',
    'Task_DeclareParameters("SubLevel", "Sublevel filename", "String256");',
    'Task_DeclareParameters("Lift", "Model", "String16", "Max speed", "Real32", "Floor up", "VarString", "Floor down", "VarString",',
    '  "Can start", "VarString");',
    'Task_DeclareParameters("Floor", "Position", "ObjectPos", "Orientation", "Real32x9");',
    'Task_DeclareParameters("SplineObj", "Linear Segments", "bool8", "Display waypoints", "bool8", "Snap Length", "bool8",',
    '  "Automatic Orientation", "bool8", "Number of Matrices / Segment", "Int32", "Collision LOD", "Int32",',
    '  "Position", "Real32x3", "Gamma Orientation", "Angle");',
    'Task_DeclareParameters("SplineObjWaypoint", "Orientation", "Real32x9", "Position", "ObjectPos",',
    '  "Waypoint Model", "String16", "Segment Model", "String16", "NumAreas", "Int32", "Align", "bool8", "Flip", "bool8",',
    '  "Automatic Orientation", "bool8");',
    'Task_DeclareParameters("Elevator", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "SplineObj taskid", "Int32", "Linear", "bool8", "Pos", "Real32", "Max speed", "Real32", "Can start", "VarString",',
    '  "Wanted floor 3", "VarString");',
    'Task_DeclareParameters("ElevatorFloorIndicator", "Position", "ObjectPos", "Orientation", "Real32x9",',
    '  "On model", "String16", "Off model", "String16", "Sound", "String16", "On", "VarString",',
    '  "SoundOnExpression", "VarString");',
    'Task_DeclareParameters("RotatingObject", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Rotate sound", "String16", "Degrees per second X-axis", "Degrees", "Degrees per second Y-axis", "Degrees",',
    '  "Degrees per second Z-axis", "Degrees",',
    '  "Acceleration, degrees per second Z-axis", "Degrees", "Destructable", "bool8", "On expression", "VarString");',
    'Task_DeclareParameters("ConveyorBelt", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "X Speed", "Real32", "Y Speed", "Real32");',
    'Task_DeclareParameters("HumanSoldier", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
    '  "Weapon", "VarString", "Bone Heirachy", "Int32", "Stand Animation", "Int32");',
    'Task_DeclareParameters("HumanAI", "AI Type", "String32", "Anim Type", "String32", "Graph ID", "Int32");',
    'Task_DeclareParameters("Ladder", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16");',
    'Task_DeclareParameters("Wire", "Start position", "ObjectPos", "Stop position", "ObjectPos", "Model", "String16",',
    '  "Useable expression", "VarString");',
    'Task_DeclareParameters("Cabinet", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Search Time (s)", "Real32", "Activate Sound", "String32");',
    'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
    '  "Weapon", "VarString", "1st Person Model", "String16");',
    'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",',
    '  "VarString");',
    'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",',
    '  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
    *campaign_objects.lines("AreaActivate"),
] + LOGIC_DECLARATIONS

SUB_DECLARATIONS = [
    'Task_DeclareParameters("Switch", "Position", "ObjectPos", "Orientation", "Real32x9", "Initial on", "bool8",',
    '  "On model", "String16", "On pressed model", "String16", "Off model", "String16", "Off pressed model", "String16",',
    '  "Destroyed model", "String16", "Destructable", "bool8");',
    'Task_DeclareParameters("ExplodeObject", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Destroyed model", "String16", "Damage scale", "Real32", "Explosion radius", "Real32",',
    '  "Explosion falloff radius", "Real32", "Explosion damage scale", "Real32", "Explosion delay", "Real32",',
    '  "Explosion fragments", "Int32", "Explosion fireballs", "Int32", "Explosion sound", "String16");',
]

# The goods lift stands 8 m east of the depot's east wall; its stops are 3 m
# (a storey) apart and it travels at 2 m/s.
LIFT_X = BX + HALF_WIDTH + 8 * METRE
LIFT_Y = BY + METRE
STOREY = 3 * METRE


# The elevator's shaft stands 6 m east of the lift: four stops a storey apart.
ELEVATOR_X = LIFT_X + 6 * METRE
ELEVATOR_Y = LIFT_Y
# The floor conveyor lies 8 m north of the lift, 4 m long along x; the
# soldier stands on it 0.5 m from its west end, on its 0.3 m top.
BELT_X = LIFT_X
BELT_Y = LIFT_Y + 8 * METRE
BELT_TOP = 30 * METRE // 100
SOLDIER_X = BELT_X - 2 * METRE + METRE // 2
# The wires run east from 4 m up over the yard north of the depot.
WIRE_Y = BY + 12 * METRE
# The water tank stands 6 m east of the shaft, its ladder's foot 3 m north of the shaft's line, facing north.
TANK_X = ELEVATOR_X + 6 * METRE
TANK_Y = ELEVATOR_Y + 3 * METRE
# The player starts in the middle of the tank's 3 m high roof (1.2 m behind its ladder), overlooking the yard
# and facing the elevator car's middle (a heading h faces (-sin h, cos h)).
PLAYER_X = TANK_X
PLAYER_Y = TANK_Y - 12 * METRE // 10
PLAYER_Z = BZ + 3 * METRE
PLAYER_GAMMA = round(math.atan2(PLAYER_X - ELEVATOR_X, ELEVATOR_Y - PLAYER_Y), 6)
# The yard's concrete apron (yard_1, 60 x 50 m) under the depot, the machinery and the tank, its top 1 cm
# below the depot's floor: from 20 m west of the depot to 10 m east of the tank, and from 17 m south of
# the depot's front to past the wires.
YARD_X = BX + 5 * METRE
YARD_Y = BY + 8 * METRE
YARD_Z = BZ - 41
# The depot's flat roof, 3 m up: the player stands on it within its 4 x 8 m, the box's feet 0.5 m
# below the roof and its top 2 m above.
ROOF_Z = BZ + 3 * METRE


def lift():
    stops = ",\n".join('    Task_New(%d, "Floor", "Stop %d", %d, %d, %d, 0, 0, 0)'
                        % (6 + k, k, LIFT_X, LIFT_Y, BZ + k * STOREY) for k in range(3))
    return '  Task_New(5, "Lift", "Goods lift", "lift_1", 2.0, "1", "0", "1",\n' + stops + "),"


def shaft():
    stops = ",\n".join('  Task_New(%d, "SplineObjWaypoint", "", 0, 0, 0, %d, %d, %d, "", "", 20, FALSE, FALSE, FALSE)'
                        % (51 + k, ELEVATOR_X, ELEVATOR_Y, BZ + k * STOREY) for k in range(4))
    return 'Task_New(50, "SplineObj", "Shaft", TRUE, FALSE, FALSE, FALSE, 20, 0, 0, 0, 0, 0,\n' + stops + "),"


def yard():
    return [
        '  Task_New(55, "Elevator", "Car", %d, %d, %d, 0, 0, 0, "elev_1", 50, TRUE, 0.0, 2.0, "1", "1"),'
        % (ELEVATOR_X, ELEVATOR_Y, BZ),
        '  Task_New(56, "ElevatorFloorIndicator", "Car lamp", %d, %d, %d, 0, 0, 3.1415927, "elind_on_1",'
        ' "elind_off_1", "", "Elevator_55.isMoving", "0"),' % (ELEVATOR_X + 1300 * 4096 // 1000, ELEVATOR_Y - 1024 * 4,
                                                               BZ + 23 * METRE // 10),
        '  Task_New(57, "RotatingObject", "Ceiling fan", %d, %d, %d, 0, 0, 0, "fan_1", "", 0.0, 0.0, 360.0, 180.0, FALSE, "1"),'
        % (BX, BY + 2 * METRE, BZ + 27 * METRE // 10),
        '  Task_New(58, "ConveyorBelt", "Conveyor", %d, %d, %d, 0, 0, 0, "belt_1", 0.5, 0.0),' % (BELT_X, BELT_Y, BZ),
        '  Task_New(59, "HumanSoldier", "Soldier", %d, %d, %d, 0, "rsg_1", 1, "", 1, -1,' % (SOLDIER_X, BELT_Y, BZ + BELT_TOP),
        '    Task_New(-1, "HumanAI", "", "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_ANIMTYPE_SOLDIER_RIFLE", -1)),',
        '  Task_New(60, "Ladder", "Wall ladder", %d, %d, %d, 0, 0, %s, "ladder_1"),'
        % (BX + HALF_WIDTH + 123, BY + 2 * METRE, BZ, real(-QUARTER)),
        '  Task_New(61, "Wire", "Wire 30 m", %d, %d, %d, %d, %d, %d, "wire_1", ""),'
        % (BX - 15 * METRE, WIRE_Y, BZ + 4 * METRE, BX + 15 * METRE, WIRE_Y, BZ + 5 * METRE),
        '  Task_New(62, "Wire", "Wire 25 m", %d, %d, %d, %d, %d, %d, "wire_1", ""),'
        % (BX - 25 * METRE // 2, WIRE_Y + 2 * METRE, BZ + 4 * METRE, BX + 25 * METRE // 2, WIRE_Y + 2 * METRE,
           BZ + 5 * METRE),
        '  Task_New(63, "Cabinet", "Filing cabinet", %d, %d, %d, 0, 0, %s, "cabinet_1", 3.0, "tba_searchcab"),'
        % (BX - HALF_WIDTH + 26 * METRE // 100, BY + 2 * METRE, BZ, real(-QUARTER)),
    ]


def level():
    lines = [
        "// Mission 12's level: the depot, the yard's machinery, the player on the water tank and the sub-level",
        "// that holds the study's crates and the switch. Made by",
        "// scripts/make_mission12_level.py.",
    ] + LEVEL_DECLARATIONS + night_light() + [
        'Task_New(30, "Static", "",',
        '  Task_New(2, "Building", "Depot", %d, %d, %d, 0, 0, 0, "house", 0.3, 0.3, 0.35),' % (BX, BY, BZ),
        '  Task_New(64, "EditRigidObj", "Water tank", %d, %d, %d, 0, 0, 0, "tank_1", 5, 0, 0),' % (TANK_X, TANK_Y, BZ),
        '  Task_New(66, "EditRigidObj", "Yard", %d, %d, %d, 0, 0, 0, "yard_1", 5, 0, 0),' % (YARD_X, YARD_Y, YARD_Z),
        shaft()[:-1] + ");",
        'Task_New(31, "Dynamic", "",',
        '  Task_New(40, "SubLevel", "Stores", "missions/m12/sub.qsc"),',
        lift(),
    ] + yard() + [
        "  // The player's kit: the knife (mission 2 ends with it too).",
        '  Task_New(0, "HumanPlayer", "Player", %d, %d, %d, %s, "velko_1", 0, "Human_AddWeapon(WEAPON_ID_KNIFE)",'
        ' "000_01_1",'
        % (PLAYER_X, PLAYER_Y, PLAYER_Z, real(PLAYER_GAMMA)),
        '    Task_New(-1, "HumanPlayerInput", "Input", "", "")),',
        "  // The depot's roof, reached by the ladder on its east wall.",
        '  Task_New(67, "AreaActivate", "Roof", %d, %d, %d, 0, 0, 0, %d, %d, %d, "CRITERIA_HUMANPLAYER"),'
        % (BX, BY + DEPTH, ROOF_Z + 3 * METRE // 4, HALF_WIDTH, DEPTH, 5 * METRE // 4),
        "  // The relief watch comes in five minutes.",
        '  Task_New(68, "MissionTimer", "Relief watch", "1", "", 300),',
        '  Task_New(69, "DefineComputerObjective", "Objectives", "",',
        '    "m12_obj_manifest", 63, "Cabinet_63.isSearched", "LevelFlow_1.isFailed * (Cabinet_63.isSearched == 0)",',
        '    "m12_obj_roof", 67, "Cabinet_63.isSearched * (AreaActivate_67.nActive > 0)", "LevelFlow_1.isFailed"));',
        "// Complete on the roof with the manifest; failed, and failed for good, when the player dies or the",
        "// relief watch comes (9000 ticks, the timer's five minutes).",
        'Task_New(1, "LevelFlow", "Flow", %d, %d, %d, 22.0, "Cabinet_63.isSearched * (AreaActivate_67.nActive > 0)",'
        % (BX, BY, BZ + METRE // 4),
        '  "(LevelFlow_1.isFailed + HumanPlayer_0.isDead + (LevelFlow_1.nTick >= 9000)) > 0", 0, 0);',
        "// The score targets of the three ranks: time in seconds, times spotted, loads (never checked), health and",
        "// accuracy in percent.",
        'Task_New(74, "MissionScoreSettings", "Score", 600, 5, 10, 25, 20, 420, 2, 5, 50, 35, 240, 0, 2, 75, 50);',
        "// HQ's briefing over the radio from the fifth tick, and HQ again once the manifest is found.",
        'Task_New(75, "StatusMessage", "HQ briefing", %d, %d, %d, "LevelFlow_1.nTick >= 5",' % (BX, BY, BZ + METRE // 4),
        '  "m12_hq_briefing1, m12_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 5.0);',
        'Task_New(76, "StatusMessage", "Manifest found", %d, %d, %d, "Cabinet_63.isSearched",' % (BX, BY, BZ + METRE // 4),
        '  "m12_hq_found", "STATUSSCREEN:iska.spr", "", 1, 4.0);',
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
