#!/usr/bin/env python3
"""Mission 14's props: a radar dish on its mast, an exploding fuel barrel and
a loose wooden crate, placed as rigid objects whose models carry the props'
magic objects ("radardish", "barrelpart", "cratepart").

add_props(level) appends their Task_New entries to `level`, a list of entry
texts for the level's Dynamic, and returns it. Positions are in world units
(1/4096 m) near the mission's start.
"""
M = 4096.0

# (id, name, model, x, y, z) in metres.
PROPS = [
    (1401, "RadarMast", "radarmast_1", 40.0, 25.0, 0.0),   # 12 m mast, dish 3 m across
    (1402, "FuelBarrel", "barrel_1", 12.0, -6.0, 0.0),     # 200 l steel drum, 0.58 m x 0.88 m
    (1403, "Crate", "crate_1", 14.0, -4.5, 0.0),           # 1.0 x 0.8 x 0.6 m pine crate, 40 kg
]


def entry(task_id, name, model, x, y, z):
    return ('  Task_New(%d, "EditRigidObj", "%s", %.0f, %.0f, %.0f, 1, 0, 0, 0, 1, 0, 0, 0, 1, "%s")'
            % (task_id, name, x * M, y * M, z * M, model))


def add_props(level):
    for task_id, name, model, x, y, z in PROPS:
        level.append(entry(task_id, name, model, x, y, z))
    return level


if __name__ == "__main__":
    print(",\n".join(add_props([])))
