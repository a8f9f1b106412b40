#!/usr/bin/env python3
"""Makes the height maps of the sample terrain level.

  levels/terrain/objects.qsc            a Terrain (400 x 400 m) with a 128 x 128
                                        base map, a 64 x 64 detail map over its
                                        middle 100 m, two TerrainMaterials and a
                                        DiscardTask (written by hand)
  levels/terrain/heightmaps/heightmaps.res
                                        the grids of both maps (heightmap000.thm,
                                        .tmm, .tlm and heightmap001.*), made by
                                        `tessavoor-tool terrain --press Generate
                                        --write` with a fixed seed time and
                                        archived with `pack`

Usage: scripts/make_terrain_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
LEVEL = os.path.join("levels", "terrain")
# The milliseconds "Generate" seeds from: fixed, so that the grids are the same on every run.
SEED_TIME = "20261214"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    tool = os.path.abspath(parser.parse_args().tool)
    if not os.path.exists(tool):
        sys.exit("make_terrain_sample: no tessavoor-tool at %s" % tool)
    archive = os.path.join(DATA, LEVEL, "heightmaps", "heightmaps.res")
    os.makedirs(os.path.dirname(archive), exist_ok=True)
    if os.path.exists(archive):
        os.remove(archive)
    with tempfile.TemporaryDirectory(dir=DATA) as work:
        grids = os.path.relpath(work, DATA)
        subprocess.run([tool, "terrain", os.path.join(LEVEL, "objects.qsc"), "--clock", SEED_TIME,
                        "--press", "Generate", "--write", grids], cwd=DATA, check=True, stdout=subprocess.DEVNULL)
        members = []
        for name in sorted(os.listdir(work)):
            members.append("%s=%s" % (name, os.path.join(grids, name)))
        subprocess.run([tool, "pack", "--format", "ires", os.path.relpath(archive, DATA)] + members, cwd=DATA,
                       check=True)
    print("wrote", os.path.relpath(archive, ROOT))


if __name__ == "__main__":
    main()
