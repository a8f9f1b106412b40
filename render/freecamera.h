// The free camera: a task that, while switched on, offers its own view
// each frame. Its owner sets position, orientation and the switch directly.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct FreeCamera {
    QTask task;
    Matrix33 orientation;  // identity at creation
    Vec3d position;
    float zoom;            // field-of-view factor, 1.0 at creation
    int32_t word;          // 1 at creation
    uint8_t active;        // 0 at creation
    QTask* owner;          // whose view it is
};

// The view's aspect and the priority it offers with.
constexpr float FREECAMERA_ASPECT = 1.0f;
constexpr float FREECAMERA_PRIORITY = 100.0f;

void FreeCamera_Register();
void FreeCamera_Unregister();
uint16_t FreeCamera_GetTypeID();
FreeCamera* FreeCamera_Create(QTask* owner);
