// Fence: a fence segment the player can climb over and a level expression
// can electrify. Magic vertices 0 and 1 of its model mark its two ends
// along its own x axis. While electric it zaps every human who comes within
// 0.6 m of its line (ElectricDamage), cannot be climbed, and hums through
// an ambient sound area ("elfence_loop") it keeps as a child along its
// length; it follows the expression on every step.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/rigidobj.h"

constexpr int FENCE_MODEL_NAME_SIZE = 16;
// The fence's activation kind (GetActivate): climb a fence.
constexpr int32_t FENCE_ACTIVATE_KIND = 9;
// The hum area's sound definition.
constexpr const char* FENCE_HUM_SOUND = "elfence_loop";

struct Fence {
    RigidDynCubeObj rigid;
    Vec3d position;                             // "Position"
    float gamma;                                // "Gamma": radians about the vertical axis
    char modelName[FENCE_MODEL_NAME_SIZE];      // "Model"
    uint8_t isElectric;                         // the expression's value this step
    uint8_t isClimbable;                        // "Climbable"
    LevelExpression electricExpression;         // "Electric Expression"
    QTaskRef* humArea;                          // weak: the AmbientArea child while electric, else NULL
};

extern uint16_t Fence_Type;
void Fence_Register();
void Fence_Unregister();

// The fence a task is, NULL for any other task.
Fence* Fence_FromTask(QTask* task);
// The fence's hum area, NULL while it does not hum.
QTask* Fence_GetHumArea(QTask* fence);
// The local x coordinates of the two ends (magic vertices 0 and 1), the smaller first.
void Fence_GetEnds(QTask* fence, double* x0, double* x1);
