#!/usr/bin/env python3
"""Makes the BSP file of a sample level.

  levels/world/world.bsp        the BSP tree of the rigid objects of
                                levels/world/objects.qsc (the world package's
                                slab, box, lamp post and glass wall)
  levels/building/building.bsp  the BSP tree of the building sample (the house,
                                its chair and the backdrop)
both made by `tessavoor-tool bsp` from the objects inside their box. Without
--level both are made.

Usage: scripts/make_bsp_sample.py [--tool build/bin/tessavoor-tool]
       [--level DIR --package NAME --box X0,Y0,Z0,X1,Y1,Z1 --out FILE]
Run from the repository root; the result is committed. The level, package,
box and output can be pointed at another level of rigid objects.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
BOX = "50000,50000,50000,160000,160000,160000"
SAMPLES = [(os.path.join("levels", "world"), "world"), (os.path.join("levels", "building"), "building")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    parser.add_argument("--level", default=None, help="level folder under data/")
    parser.add_argument("--package", default=None, help="model package loaded before the objects")
    parser.add_argument("--box", default=BOX)
    parser.add_argument("--out", default=None, help="BSP file under data/ (default: LEVEL/PACKAGE.bsp)")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_bsp_sample: no tessavoor-tool at %s" % tool)
    if options.level is not None:
        samples = [(options.level, options.package or os.path.basename(options.level))]
    else:
        samples = SAMPLES
    for level, package in samples:
        out = options.out or os.path.join(level, package + ".bsp")
        subprocess.run([tool, "bsp", os.path.join(level, "objects.qsc"), "--package", package,
                        "--box", options.box, out], cwd=DATA, check=True)
        print("wrote", os.path.join("data", out))


if __name__ == "__main__":
    main()
