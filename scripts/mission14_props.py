#!/usr/bin/env python3
"""Mission 14's props: the radar dish on its mast, a fuel drum that bursts
and a loose crate, from the props package (levels/props/props.mtp, made by
scripts/make_prop_models.py).

add_props(level) appends their EditRigidObj entries (Task_New texts, in the
EditRigidObj parameter order of make_prop_models.EDITRIGIDOBJ_PARAMS) to
`level`, the list of entries of the mission's Dynamic, and returns the line
that must come before that Dynamic in the objects file: the dish's
DefineMagicObj call (its block has no tag items). The mission then loads the
props package beside its own; the drum's and the crate's rows are in
data/magicobjconfig.qsc and the crate's physics type in
data/physicsobj/props.qsc.

Places (metres from the level's origin of 100000 units on each axis): the
mast on the rise north of the compound, the drum and the crate by the
compound's gate.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_prop_models as props  # noqa: E402

# (id, name, model, x, y, z) in metres; ids clear of the mission's own.
MISSION14_PROPS = [
    (1401, "RadarMast", "radarmast_1", 40.0, 60.0, 0.0),
    (1402, "FuelDrum", "drumpallet_1", 12.0, -6.0, 0.0),
    (1403, "LooseCrate", "cratepallet_1", 14.5, -6.0, 0.0),
]


def add_props(level):
    level.extend(props.placed(*p) for p in MISSION14_PROPS)
    return props.dish_definition()


if __name__ == "__main__":
    entries = []
    print(add_props(entries) + ",\n".join(entries))
