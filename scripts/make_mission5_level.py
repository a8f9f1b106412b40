#!/usr/bin/env python3
"""Makes mission 5's level and the cover data of its navigation graph.

  missions/m05/objects.qsc          the level (models of the world package,
                                    levels/world/world.mtp; the soldiers' model
                                    from the common package): six 10 x 10 m
                                    slabs whose tops are the floor at z 0 under
                                    the graph of scripts/make_graph_sample.py;
                                    the 3 m wall at x 106496 in two 10 m
                                    sections of glass leaving a 1 m doorway at
                                    the door node 30 (y 98304); a 6 m row of
                                    six 1 m crates 0.75 m north of the nodes 6
                                    and 7 (y 81920); the AIGraph with level id
                                    5 that loads graphs/graph5.dat; the
                                    squad 40 of two soldiers of team 1 with
                                    their brains (level ids 17 and 18, graph
                                    5): 30 south of the crates facing through
                                    the doorway, 31 beyond the wall; and the
                                    player (level id 0, team 0) on a slab of
                                    its own 150 m east, out of every view,
                                    joined to the hall's east end by a
                                    walkway of twelve slabs, from where the
                                    console's Human_PopPosition brings it 20
                                    m ahead of soldier 30 (it carries a
                                    rifle, so that a shot it fires calls the
                                    soldiers); the mission's end, the hall's
                                    north west corner (AreaActivate 60), its
                                    objectives (61: reach it, unseen), HQ's
                                    messages (62, 63) and the score targets
                                    (64); the GlobalLight 20,
                                    the hall's lamps; the patrol path 50 of
                                    soldier 30's script (walk to node 1, to
                                    node 2, wait 30 steps, look at node 3);
                                    and the LevelFlow 2 at 11 pm, after the
                                    player, which starts the level and its
                                    camera and counts its steps (the clock
                                    of the patrol's waits), complete in the
                                    corner, failed once the squad has
                                    spotted the player or he dies
  missions/m05/objects.qvm          the level's compiled image
  missions/m05/graphs/graphcover5.dat  the cover data `tessavoor-tool world
                                    --cover 5,1` computes on that level

Usage: scripts/make_mission5_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_graph_sample.py; both files
are committed.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "m05")
METRE = 4096
WALL_X = 106496
DOOR_Y = 98304
CRATE_Y = 81920 + 3 * METRE // 4 + METRE // 2   # near face 0.75 m north of row 1
PLAYER_X = 73728 + 150 * METRE                    # the player's own slab, 150 m east of soldier 30
RIFLE = "Human_AddWeapon(WEAPON_ID_RIFLE) + Human_AddAmmo(AMMO_ID_556X45, 60)"
# The light at night: the ground and sky outside (terrain ambient, fog and sky
# colour) and the hall's ceiling lamps, the ambient light of every object.
NIGHT_GROUND = (0.05, 0.05, 0.08)
NIGHT_SKY = (0.02, 0.02, 0.05)
HALL_LAMPS = (0.85, 0.82, 0.75)
# Soldier 30 faces the point 0.25 m inside the doorway's south post: heading -1.0348 (x 0.8599, y 0.5106).
SOLDIER1_GAMMA = -1.0348


def rgb(colour):
    return ", ".join(repr(c) for c in colour)


def hall():
    """The hall's placed models: (name, x, y, z, turn, model) of its floor, wall and crates."""
    rigid = []
    # Floor: slabs 0.5 m thick whose tops lie at z 0, from x 61440 and y 61440.
    for i, x in enumerate((81920, 122880, 163840)):
        for j, y in enumerate((81920, 122880)):
            rigid.append(("Floor %d" % (2 * i + j + 1), x, y, -METRE // 4, 0.0, "slab"))
    # The wall: two 10 m glass sections turned along y, 0.5 m either side of the door node.
    half_door = METRE // 2
    rigid.append(("Wall south", WALL_X, DOOR_Y - half_door - 5 * METRE, 3 * METRE // 2, 1.5707963, "wall"))
    rigid.append(("Wall north", WALL_X, DOOR_Y + half_door + 5 * METRE, 3 * METRE // 2, 1.5707963, "wall"))
    # Crates: 1 m boxes standing on the floor in a row along x.
    for k in range(6):
        rigid.append(("Crate %d" % (k + 1), 61440 + METRE // 2 + k * METRE, CRATE_Y, METRE // 2, 0.0, "box"))
    return rigid


def lights(light_id):
    """The GlobalLight of the hall's night (and its keyframe, the next id)."""
    return ['Task_New(%d, "GlobalLight", "Hall lights", 1000,' % light_id,
            '  Task_New(%d, "GlobalLightKeyframe", "Night", 0, %s, %s, 0, %s, %s));'
            % (light_id + 1, rgb(NIGHT_GROUND), rgb(NIGHT_SKY), rgb(HALL_LAMPS), rgb(NIGHT_SKY))]


def rigid_items(rigid, first_id=100):
    """The Task_New lines of placed models, their level ids from first_id on."""
    return ['  Task_New(%d, "EditRigidObj", "%s", %d, %d, %d, 0, 0, %s, "%s", 5, 0, 0)'
            % (first_id + n, name, x, y, z, repr(turn), model) for n, (name, x, y, z, turn, model) in enumerate(rigid)]


WALKWAY_SLABS = 12
# The hall's north west corner, 2 x 2 m, beyond the glass wall and past the
# guard at the crates: the mission's end.
CORNER = (61440 + METRE, 143360 - METRE)
COMPLETE = "AreaActivate_60.nActive > 0"
FAILED = "HumanPlayer_0.nSpotted > 0 || HumanPlayer_0.isDead != 0"


def logic():
    """The corner the player must reach, the objective, HQ's messages and the score targets."""
    where = "%d, %d, 0" % (PLAYER_X, DOOR_Y)
    return [
        *campaign_objects.lines("AreaActivate"),
        *campaign_objects.lines("DefineComputerObjective"),
        *campaign_objects.lines("StatusMessage"),
        *campaign_objects.lines("MissionScoreSettings"),
        "// The hall's north west corner, 2 x 2 m and 3 m high.",
        'Task_New(60, "AreaActivate", "North west corner", %d, %d, 6144, 0, 0, 0.0, 8192, 8192, 12288,'
        ' "CRITERIA_HUMANPLAYER");' % CORNER,
        "// The objectives: reach the corner; and do it unseen.",
        'Task_New(61, "DefineComputerObjective", "Objectives", "",',
        '  "m05_reach_corner", 60, "%s", "HumanPlayer_0.isDead != 0",' % COMPLETE,
        '  "m05_unseen", 30, "%s", "HumanPlayer_0.nSpotted > 0");' % COMPLETE,
        "// HQ's briefing from the fifth tick; the reason of a failure; each once.",
        'Task_New(62, "StatusMessage", "HQ briefing", %s, "LevelFlow_2.nTick >= 5",' % where,
        '  "m05_hq_briefing1, m05_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 5.0);',
        'Task_New(63, "StatusMessage", "Spotted", %s, "HumanPlayer_0.nSpotted > 0",' % where,
        '  "m05_failed_seen", "STATUSSCREEN:note.spr", "", 1, 6.0);',
        "// The score targets of the three ranks: time in seconds, times spotted,",
        "// loads, health and accuracy in percent.",
        'Task_New(64, "MissionScoreSettings", "Score",',
        '  120, 0, 10, 25, 0,',
        '  60, 0, 5, 50, 0,',
        '  35, 0, 2, 75, 0);',
    ]


def level():
    rigid = hall()
    # The player's slab, far out of every view. (The world's objects take the
    # level ids from 100 on, the brains 17 and 18.)
    rigid.append(("Player floor", PLAYER_X, DOOR_Y, -METRE // 4, 0.0, "slab"))
    # The walkway from the player's slab west to the hall's east end: twelve
    # slabs along the doorway's line (after the others, so that their ids stay).
    for k in range(WALKWAY_SLABS):
        rigid.append(("Walkway %d" % (k + 1), 204800 + k * 10 * METRE, DOOR_Y, -METRE // 4, 0.0, "slab"))
    lines = [
        "// Mission 5: a hall cut by a glass wall with a doorway, a row of crates to",
        "// take cover behind, the AI graph of graphs/graph5.dat and two soldiers.",
        "// Made by scripts/make_mission5_level.py.",
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
        'Task_DeclareParameters("Human", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
        '  "Weapon", "VarString");',
        'Task_DeclareParameters("AIGraph", "Graph position", "ObjectPos", "Relative", "bool8", "Graphdata", "Graph");',
        'Task_DeclareParameters("HumanSoldier", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
        '  "Weapon", "VarString", "Bone Heirachy", "Int32", "Stand Animation", "Int32");',
        'Task_DeclareParameters("HumanAI", "AI Type", "String32", "Anim Type", "String32", "Graph ID", "Int32");',
        'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
        '  "Weapon", "VarString", "1st Person Model", "String16");',
        'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",',
        '  "VarString");',
        'Task_DeclareParameters("PatrolPathCommand", "Command", "Int32", "Command Parameter", "Int32", "eNodeId", "Int32",',
        '  "Command Expression", "VarString", "Command Text", "String32");',
        'Task_DeclareParameters("GlobalLight", "Radiosity intensity ", "Real32");',
        'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",',
        '  "Fog color terrain", "RGB", "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",',
        '  "Sky color", "RGB");',
        "// The night outside and the hall's ceiling lamps: a dark blue sky and",
        "// ground, the objects lit in a warm white.",
    ] + lights(20) + [
        'Task_New(1, "Static", "",',
    ]
    items = rigid_items(rigid)
    items.append('  Task_New(5, "AIGraph", "Navigation graph", 0, 0, 0, FALSE, 33, 100, 48)')
    # Soldier 30's round (its script's patrol path 50): walk to node 1, walk to
    # node 2, wait a second (30 steps), look at node 3 beyond the wall, again.
    commands = [(51, "Walk to node 1", 2, 1, 1), (52, "Walk to node 2", 2, 2, 2),
                (53, "Wait a second", 1, 30, -1), (54, "Look at node 3", 5, 3, 3)]
    items.append('  Task_New(50, "PatrolPath", "Guard round",\n' + ",\n".join(
        '    Task_New(%d, "PatrolPathCommand", "%s", %d, %d, %d, "", "")' % c for c in commands) + ")")
    lines.append(",\n".join(items) + ");")
    brain = '      Task_New(%d, "HumanAI", "", "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_ANIMTYPE_SOLDIER_RIFLE", 5))'
    lines += [
        'Task_New(6, "Dynamic", "",',
        '  Task_New(0, "HumanPlayer", "Player", %d, %d, 0, 1.5707964, "velko_1", 0, "%s",'
        % (PLAYER_X, DOOR_Y, RIFLE),
        '    "000_01_1", Task_New(-1, "HumanPlayerInput", "Input", "", "")),',
        '  Task_New(40, "AISquad", "Squad",',
        '    Task_New(30, "HumanSoldier", "Soldier 1", 73728, 77824, 0, %s, "rsg_1", 1, "%s", 1, -1,'
        % (repr(SOLDIER1_GAMMA), RIFLE),
        brain % 17 + ",",
        '    Task_New(31, "HumanSoldier", "Soldier 2", 131072, 98304, 0, 3.1415927, "rsg_1", 1, "%s", 1, -1,' % RIFLE,
        brain % 18 + "));",
        'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",',
        '  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
    ] + logic() + [
        "// The level's flow, after the player: it starts the level (the camera that",
        "// follows the player) at 11 pm; the mission is complete in the hall's north",
        "// west corner and fails once the squad has spotted the player, or he dies.",
        'Task_New(2, "LevelFlow", "Flow", %d, %d, 4096, 23.0, "%s", "%s", 0, 0);' % (PLAYER_X, DOOR_Y, COMPLETE,
                                                                                    FAILED),
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission5_level: no tessavoor-tool at %s" % tool)
    with open(os.path.join(DATA, MISSION, "objects.qsc"), "w") as out:
        out.write(level())
    subprocess.run([tool, "compile", os.path.join(MISSION, "objects.qsc")], cwd=DATA, check=True)
    os.remove(os.path.join(DATA, MISSION, "objects.qas"))
    subprocess.run([tool, "world", os.path.join(MISSION, "objects.qsc"), "--mission", MISSION, "--common",
                    "--package", "world", "--cover", "5,1"], cwd=DATA, check=True)
    print("wrote", os.path.join("data", MISSION, "objects.qsc"), "its image and",
          os.path.join("data", MISSION, "graphs", "graphcover5.dat"))


if __name__ == "__main__":
    main()
