#!/usr/bin/env python3
"""Makes the sample tile-terrain level.

  levels/tile/tile.ctr, .cmd, .bit, .hmp, .lmp, .qsc, .tex
                                  a generated tile terrain (`tessavoor-tool
                                  maketile --depth 8`): shared nodes under
                                  orientation codes, leaf cells of a plane
                                  through z = 0, empty tile directories, one
                                  64 x 64 lightmap, one terrain material and
                                  one tile map
  levels/tile/tile.qvm             the material script compiled (`compile`;
                                  its listing .qas is not kept): the game
                                  runs compiled scripts only
  levels/tile/objects.qsc         an OLELoader with a HeightMap, a
                                  TextureModifier, a TerrainLightMap and a
                                  DiscardTerrainArea (written here)

Usage: scripts/make_tile_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVEL = os.path.join(ROOT, "data", "levels", "tile")

OBJECTS = """\
Task_DeclareParameters("OLELoader", "Terrain filename", "String256", "AutoLoad", "bool8");
Task_DeclareParameters("HeightMap", "Position", "ObjectPos", "Level", "Int32", "Size", "Int32",
  "MULTIPLE HEIGHT", "bool8");
Task_DeclareParameters("TextureModifier", "Position", "ObjectPos", "Level", "Int32", "Material Index", "Int32",
  "Bitmap ID", "Int32", "Size", "Int32", "MULTIPLE HEIGHT", "bool8");
Task_DeclareParameters("TerrainLightMap", "Position", "ObjectPos", "Level", "Int32", "Size", "Int32",
  "TextureIndex", "Int32");
Task_DeclareParameters("DiscardTerrainArea", "Position", "ObjectPos", "Level", "Int32", "Max Level", "Int32");
Task_New(1, "Static", "",
  Task_New(2, "OLELoader", "Ground", "levels/tile/tile", 1),
  Task_New(3, "HeightMap", "Bump", 100000, 100000, 0, 12, 16, 0),
  Task_New(4, "TextureModifier", "Patch", 100000, 100000, 0, 10, 1, 0, 32, 0),
  Task_New(5, "TerrainLightMap", "Light", 100000, 100000, 0, 10, 64, 0),
  Task_New(6, "DiscardTerrainArea", "Quarry", -300000, -300000, 0, 12, 13));
"""


def run(tool, *args):
    result = subprocess.run([tool] + list(args), cwd=os.path.join(ROOT, "data"), capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("make_tile_sample: %s failed:\n%s%s" % (" ".join(args), result.stdout, result.stderr))
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    tool = os.path.abspath(parser.parse_args().tool)
    if not os.path.exists(tool):
        sys.exit("make_tile_sample: no tessavoor-tool at %s" % tool)
    os.makedirs(LEVEL, exist_ok=True)
    run(tool, "maketile", "levels/tile/tile", "--depth", "8")
    run(tool, "compile", "levels/tile/tile.qsc")
    os.remove(os.path.join(LEVEL, "tile.qas"))
    with open(os.path.join(LEVEL, "objects.qsc"), "w") as f:
        f.write(OBJECTS)
    print(run(tool, "tileterrain", "levels/tile/tile", "--material", "100000,100000,1000",
              "--material", "100000,100000,-1000"), end="")


if __name__ == "__main__":
    main()
