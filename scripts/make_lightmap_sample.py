#!/usr/bin/env python3
"""Makes the static lightmaps of the building sample level.

  levels/building/lightmaps/0002_0000_1.olm  the lightmaps of the house
                                            (level id 2, a gradient), made by
                                            `tessavoor-tool makeolm`
  levels/building/lightmaps/lightmaps.res   the mission's lightmap archive
                                            holding it as
                                            LOCAL:lightmaps/0002_0000_1.olm

The house is the building's only lightmapped model. Check the result with
  tessavoor-tool lightmaps levels/building/objects.qsc --mission levels/building --package building

Usage: scripts/make_lightmap_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
LEVEL = os.path.join("levels", "building")
# (model, level id) of each lightmapped object of the level.
OBJECTS = [("house", 2)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_lightmap_sample: no tessavoor-tool at %s" % tool)
    out = os.path.join(LEVEL, "lightmaps")
    os.makedirs(os.path.join(DATA, out), exist_ok=True)
    members = []
    for model, level_id in OBJECTS:
        subprocess.run([tool, "makeolm", model, str(level_id), "--gradient", "--package", "building", out],
                       cwd=DATA, check=True)
        name = "%04d_%04d_%1d.olm" % (level_id, 0, 1)
        members.append("LOCAL:lightmaps/%s=%s" % (name, os.path.join(out, name)))
    subprocess.run([tool, "pack", "--format", "ires", os.path.join(out, "lightmaps.res")] + members,
                   cwd=DATA, check=True)
    print("wrote", os.path.join("data", out))


if __name__ == "__main__":
    main()
