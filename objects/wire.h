// Wire: a wire stretched between two points that the player grabs. The
// player slides down an inclined one and moves hand over hand along a
// level one. The wire shows its model (1 m along its y axis, magic vertex 0
// at the start end, 1 at the stop end) stretched from start to stop, offers
// its nearest point, records whether it is held and gives its direction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/editrigidobj.h"

// The wire's activation kind (GetActivate).
constexpr int32_t WIRE_ACTIVATE_KIND = 7;
// Steeper than 2 degrees up or down is inclined.
constexpr float WIRE_INCLINE_LIMIT = 0.034906585f;

struct Wire {
    EditRigidObj object;
    Vec3d startPosition;                          // "Start position"
    Vec3d stopPosition;                           // "Stop position"
    LevelExpression useable;                      // "Useable expression": absent or non-zero, usable
    uint8_t isInUse, isLastInUse;                 // held now, held at the previous step
    uint8_t isSymbolsRegistered;
};

// The start and stop of a wire (world units); 0 for what is no wire.
int Wire_GetEnds(QTask* wire, Vec3d* start, Vec3d* stop);
// The unit direction from start to stop and the frame whose y axis it is;
// a wire of no length points along y with the identity frame.
void Wire_GetDirection(QTask* wire, Vec3* direction, Matrix33* frame);
// More than 2 degrees up or down.
bool Wire_IsInclined(QTask* wire);
void Wire_SetInUse(QTask* wire, int flag);
// The wire may be offered now (its expression absent or non-zero).
bool Wire_IsUseable(QTask* wire);
uint16_t Wire_GetTypeID();

// Registers (`on` non-zero) or removes the per-instance 8-bit variables
// "<unique name>.<field>" of an object, bound to the fields at `offsets`;
// `registered` keeps it to once. The usable objects share it.
struct LevelObjectByteVariable {
    const char* field;
    size_t offset;
};
void LevelObject_SetByteVariables(QTask* task, const LevelObjectByteVariable* variables, int count, int on,
                                  uint8_t* registered);
