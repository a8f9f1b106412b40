#!/usr/bin/env python3
"""Makes the navigation graph of mission 5 and its description.

  missions/m05/graphs/graph5.txt  the description: a grid of 6 x 5 nodes 4 m
                                  (16384 units) apart on the floor at z 0 from
                                  (65536, 65536), cut by a wall at x 106496
                                  (between the third and fourth columns) that
                                  only the door node 30 passes, and a stair
                                  (node 31, half a storey up) from the far
                                  corner node 29 to the landing node 32
  missions/m05/graphs/graph5.dat  the graph file `tessavoor-tool makegraph`
                                  makes from it (the AIGraph with LevelQTaskID 5)

Usage: scripts/make_graph_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; both files are committed.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
FOLDER = os.path.join("missions", "m05", "graphs")
X0, Y0, Z0 = 65536, 65536, 0
STEP = 16384          # 4 m
COLUMNS, ROWS = 6, 5
WALL_X = X0 + 2 * STEP + STEP // 2
DOOR_ROW = 2


def description(mission="Mission 5's", maker="scripts/make_graph_sample.py"):
    lines = ["# %s navigation graph: node ID X Y Z GAMMA RADIUS CRITERIA [MATERIAL]; link A B TYPE" % mission,
             "# made by %s" % maker]
    for row in range(ROWS):
        for column in range(COLUMNS):
            lines.append("node %d %d %d %d 0 2 0 Concrete" % (row * COLUMNS + column, X0 + column * STEP, Y0 + row * STEP, Z0))
    door = ROWS * COLUMNS
    lines.append("node %d %d %d %d 0 0.5 NODECRITERIA_DOOR" % (door, WALL_X, Y0 + DOOR_ROW * STEP, Z0))
    corner = ROWS * COLUMNS - 1
    stair, landing = door + 1, door + 2
    lines.append("node %d %d %d %d 0 1 NODECRITERIA_STAIR Concrete" % (stair, X0 + COLUMNS * STEP, Y0 + (ROWS - 1) * STEP,
                                                             Z0 + STEP // 4))
    lines.append("node %d %d %d %d 0 2 0 Concrete" % (landing, X0 + (COLUMNS + 1) * STEP, Y0 + (ROWS - 1) * STEP,
                                            Z0 + STEP // 2))
    for row in range(ROWS):
        for column in range(COLUMNS):
            here = row * COLUMNS + column
            # Along x, except across the wall between the third and fourth columns.
            if column + 1 < COLUMNS and column != 2:
                lines.append("link %d %d 0" % (here, here + 1))
            if row + 1 < ROWS:
                lines.append("link %d %d 0" % (here, here + COLUMNS))
    lines.append("link %d %d 0" % (DOOR_ROW * COLUMNS + 2, door))
    lines.append("link %d %d 0" % (door, DOOR_ROW * COLUMNS + 3))
    lines.append("link %d %d 0" % (corner, stair))
    lines.append("link %d %d 0" % (stair, landing))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_graph_sample: no tessavoor-tool at %s" % tool)
    os.makedirs(os.path.join(DATA, FOLDER), exist_ok=True)
    with open(os.path.join(DATA, FOLDER, "graph5.txt"), "w") as out:
        out.write(description())
    subprocess.run([tool, "makegraph", os.path.join(FOLDER, "graph5.txt"), os.path.join(FOLDER, "graph5.dat")],
                   cwd=DATA, check=True)
    print("wrote", os.path.join("data", FOLDER, "graph5.dat"))


if __name__ == "__main__":
    main()
