// Building: a whole building placed in a level, one model that carries its
// own rooms, portals and magic objects (a SectorObject), lit inside with its
// own ambient colour and walkable as ground; placed by its position,
// orientation and model parameters.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "environment/sector.h"

struct Building {
    SectorObject object;
    Vec3d placedPosition;        // Position
    Matrix33 placedOrientation;  // Orientation
    char modelName[16];          // Model
};

extern uint16_t Building_Type;
// The type, its parameter list and TASKTYPE_BUILDING; after the sector types.
void Building_Register();
void Building_Unregister();
uint16_t Building_GetTypeID();
