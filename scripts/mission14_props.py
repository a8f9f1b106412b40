#!/usr/bin/env python3
"""Mission 14's props: the radar dish on its mast, a fuel drum that bursts
and a loose crate (the models of scripts/make_prop_models.py, carried in
mission 14's own package levels/m14).

add_props(level) is called with mission 14's Level record (declare(),
dynamic, ground(); see scripts/make_mission14_level.py): it declares the
EditRigidObj parameters and the dish's DefineMagicObj call (its block has no
tag items), which come before the mission's Dynamic, and appends the three
EditRigidObj entries to the Dynamic, each standing on the ground. The drum's
and the crate's rows are in data/magicobjconfig.qsc and the crate's physics
type in data/physicsobj/props.qsc.

Places (metres from the player's start, x east, y north): all behind him,
out of his first view (the smoke and the fence are ahead): the mast 30 m
east and 40 m south (beyond the rail), the drum and the crate 8 m south of him, 2.5 m apart.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission20_level as m20  # noqa: E402
import make_prop_models as props  # noqa: E402

M = m20.M
X0, Y0 = m20.CAR_X, m20.CAR_Y            # the player's start, as scripts/make_mission14_level.py
# (id, name, model, metres east, metres north of the player); ids clear of the mission's own.
MISSION14_PROPS = [
    (1401, "RadarMast", "radarmast_1", 30.0, -40.0),
    (1402, "FuelDrum", "drumpallet_1", -1.0, -8.0),
    (1403, "LooseCrate", "cratepallet_1", 1.5, -8.0),
]


def add_props(level):
    points = [(X0 + dx * M, Y0 + dy * M) for _, _, _, dx, dy in MISSION14_PROPS]
    heights = level.ground(points)
    level.declare(props.dish_definition())
    level.declare(props.EDITRIGIDOBJ_PARAMS)
    for (task_id, name, model, _, _), (x, y), z in zip(MISSION14_PROPS, points, heights):
        # The props sample counts from its origin of props.ORIGIN units on each axis, in metres.
        level.dynamic.append(props.placed(task_id, name, model, (x - props.ORIGIN) / M, (y - props.ORIGIN) / M,
                                          (z - props.ORIGIN) / M))
    return props.dish_definition()
