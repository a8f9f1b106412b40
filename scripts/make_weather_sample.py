#!/usr/bin/env python3
"""Writes the weather sample level:

  levels/weather/objects.qsc   the world package's floor, box and lamp post
                               under a Wind and an EditHazinglayer (a slab of
                               haze 1 m thick over the floor, in a 4 m box)

Shown with rain or snow falling on it by `tessavoor-tool world
levels/weather/objects.qsc --package world --rain rain --steps 60 --shot ...`.
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVEL = os.path.join(ROOT, "data", "levels", "weather")

# The level's wind: waves per wave length, amplitudes, the gust's clamps, the
# channels' phase shift (radians) and the direction (radians about the vertical).
WIND = {"Main Frequency": 0.3, "Gust Frequency": 0.1, "Main Amplitude": 0.2, "Gust Amplitude": 1.5,
        "Constant Strength": 0.1, "Gust Lower Clamp": 0.0, "Gust Upper Clamp": 1.0,
        "Phase shift between morph channels": 0.2, "Wind direction": 1.0}
# The haze: position, cube level 17 (a box of 16384 units = 4 m), density and
# the slab's heights relative to the position (world units, 4096 per metre).
HAZE_POSITION = (100000, 100000, 100000)
HAZE_LEVEL = 17
HAZE_DENSITY = 20.0
HAZE_MIN_Z, HAZE_MAX_Z = 0.0, 4096.0


def number(v):
    return ("%.9g" % v) if isinstance(v, float) else str(v)


def main():
    os.makedirs(LEVEL, exist_ok=True)
    wind_names = list(WIND)
    lines = [
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", '
        '"String16",',
        '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", '
        '"bool8");',
        'Task_DeclareParameters("Wind", ' + ", ".join('"%s", "%s"' % (n, "Angle" if n == "Wind direction" else "Real32")
                                                 for n in wind_names) + ', "Preview", "bool8");',
        'Task_DeclareParameters("EditHazinglayer", "Position", "ObjectPos", "Level", "Int32", "Density", "Real32",',
        '  "Min Z", "Real64", "Max Z", "Real64");',
        'Task_New(1, "Static", "",',
        '  Task_New(2, "EditRigidObj", "Floor", 100000, 100000, 100000, 0, 0, 0, "slab", 5, FALSE, FALSE),',
        '  Task_New(3, "EditRigidObj", "Box", 100000, 100000, 103072, 0, 0, 0, "box", 5, FALSE, FALSE),',
        '  Task_New(4, "EditRigidObj", "Lamp post", 110000, 100000, 107168, 0, 0, 0, "post", 5, FALSE, FALSE));',
        'Task_New(10, "Dynamic", "",',
        '  Task_New(11, "Wind", "Breeze", ' + ", ".join(number(WIND[n]) for n in wind_names) + ', FALSE),',
        '  Task_New(12, "EditHazinglayer", "Ground haze", %s, %d, %s, %s, %s));'
        % (", ".join(str(c) for c in HAZE_POSITION), HAZE_LEVEL, number(HAZE_DENSITY), number(HAZE_MIN_Z),
           number(HAZE_MAX_Z)),
    ]
    with open(os.path.join(LEVEL, "objects.qsc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
