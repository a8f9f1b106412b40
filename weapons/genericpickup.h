// GenericPickup: any model the player picks up by walking into it (a
// document, a key). It leaves the world with the sound "pickup" and tells
// scripts through "<name>.isPickedUp" that it was taken.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/rigidobj.h"

struct QTask;

// Height band of taking: reach + 1.5 m below the picker to reach + 1 m above.
constexpr double GENERICPICKUP_BELOW = 6144.0;
constexpr double GENERICPICKUP_ABOVE = 4096.0;

struct GenericPickup {
    RigidDynCubeObj rigid;
    Vec3d position;              // "Position"
    Matrix33 placedOrientation;  // "Orientation"
    char zModel[16];             // "Model" / "zModel"
    uint8_t isPickedUp;
    int32_t inWorld;
    int32_t symbolBound;
};

extern uint16_t GenericPickup_Type;
void GenericPickup_Register();
void GenericPickup_Unregister();
int GenericPickup_IsPickedUp(QTask* pickup);
int GenericPickup_IsInWorld(QTask* pickup);
