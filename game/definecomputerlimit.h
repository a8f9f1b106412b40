// The map computer's area limit: a square placed in the level that keeps the
// map camera inside it. One instance is the current limit.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

// World units to the metre.
constexpr double DEFINECOMPUTERLIMIT_UNITS_PER_METRE = 4096.0;

struct DefineComputerLimit {
    QTask task;
    Vec3d position;      // "Position"
    float quadrantSize;  // "Quadrant Size (m)": the side of the square
};

extern uint16_t DefineComputerLimit_Type;
void DefineComputerLimit_Register();
void DefineComputerLimit_Unregister();

// The current limit, or NULL (the map is unbounded).
DefineComputerLimit* DefineComputerLimit_GetCurrent();
// Clamps x and y into the current limit's square (z untouched); no limit: unchanged.
void DefineComputerLimit_Clamp(Vec3d* position);
// True when x and y lie inside the current limit's square, or there is no limit.
bool DefineComputerLimit_Contains(const Vec3d* position);
