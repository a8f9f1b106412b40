#!/usr/bin/env python3
"""Makes the sample forest level.

  levels/forest/objects.qsc     a Forest of 100 m x 100 m at 0.02 trees per square
                                metre, a Wind and an EditHazinglayer
  levels/forest/forest_2.dat    its 200 trees, planted by the forest's
                                "Randomize area" button (`tessavoor-tool forest
                                --press "Randomize area"`) and saved in the
                                version 3.0 form

The trees are the level's own "tree0" model (forest.mtp, made by
scripts/make_sample_models.py --only forest): two levels of detail, a leaf
part and wind groups.

Usage: scripts/make_forest_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
LEVEL = os.path.join(DATA, "levels", "forest")
MODEL, PACKAGE = "tree0", "forest"

OBJECTS = """\
Task_DeclareParameters("Forest", "Position", "ObjectPos", "Model", "String16", "Area size", "Real32",
  "Density of trees [1/m^2]", "Real32", "Number of trees", "Int32",
  "View cutoff (m) (limited by object lod settings)", "Real32", "Number of LODs affected by the wind", "Int32");
Task_DeclareParameters("Wind", "Main Frequency", "Real32", "Gust Frequency", "Real32", "Main Amplitude", "Real32",
  "Gust Amplitude", "Real32", "Constant Strength", "Real32", "Gust Lower Clamp", "Real32",
  "Gust Upper Clamp", "Real32", "Phase shift between morph channels", "Real32", "Wind direction", "Angle");
Task_DeclareParameters("EditHazinglayer", "Position", "ObjectPos", "Level", "Int32", "Density", "Real32",
  "Min Z", "Real64", "Max Z", "Real64");
Task_New(1, "Static", "",
  Task_New(2, "Forest", "Woods", 0, 0, 0, "%s", 100, 0.02, 200, 300, 2),
  Task_New(3, "Wind", "Breeze", 0.2, 0.7, 0.3, 0.5, 0.1, 0.2, 0.9, 0.5, 0.6),
  Task_New(4, "EditHazinglayer", "Mist", 0, 0, 2048000, 6, 100, -40960, 40960));
""" % MODEL


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    args = parser.parse_args()
    os.makedirs(LEVEL, exist_ok=True)
    with open(os.path.join(LEVEL, "objects.qsc"), "w") as f:
        f.write(OBJECTS)
    data_file = os.path.join(LEVEL, "forest_2.dat")
    if os.path.exists(data_file):
        os.remove(data_file)
    subprocess.run([os.path.abspath(args.tool), "forest", os.path.join("levels", "forest", "objects.qsc"),
                    "--package", PACKAGE, "--press", "Randomize area"], cwd=DATA, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
