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
                                    5 that loads graphs/graph5.dat; two
                                    soldiers of team 1, one behind the crates,
                                    one beyond the wall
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

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "m05")
METRE = 4096
WALL_X = 106496
DOOR_Y = 98304
CRATE_Y = 81920 + 3 * METRE // 4 + METRE // 2   # near face 0.75 m north of row 1


def level():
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
    lines = [
        "// Mission 5: a hall cut by a glass wall with a doorway, a row of crates to",
        "// take cover behind, the AI graph of graphs/graph5.dat and two soldiers.",
        "// Made by scripts/make_mission5_level.py.",
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
        'Task_DeclareParameters("Human", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
        '  "Weapon", "VarString");',
        'Task_DeclareParameters("AIGraph", "Graph position", "ObjectPos", "Relative", "bool8", "Graphdata", "Graph");',
        'Task_New(1, "Static", "",',
    ]
    items = []
    for n, (name, x, y, z, turn, model) in enumerate(rigid):
        items.append('  Task_New(%d, "EditRigidObj", "%s", %d, %d, %d, 0, 0, %s, "%s", 5, 0, 0)'
                     % (10 + n, name, x, y, z, repr(turn), model))
    items.append('  Task_New(5, "AIGraph", "Navigation graph", 0, 0, 0, FALSE, 33, 100, 48)')
    items.append('  Task_New(30, "Human", "Soldier 1", 73728, 77824, 0, 1.5707964, "rsg_1", 1, "")')
    items.append('  Task_New(31, "Human", "Soldier 2", 131072, 98304, 0, 3.1415927, "rsg_1", 1, "")')
    lines.append(",\n".join(items) + ");")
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
    subprocess.run([tool, "world", os.path.join(MISSION, "objects.qsc"), "--mission", MISSION, "--common",
                    "--package", "world", "--cover", "5,1"], cwd=DATA, check=True)
    print("wrote", os.path.join("data", MISSION, "objects.qsc"), "and",
          os.path.join("data", MISSION, "graphs", "graphcover5.dat"))


if __name__ == "__main__":
    main()
