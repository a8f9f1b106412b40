// RotatingObject: a prop that turns without end about its own three axes
// (a fan, a radar antenna, a beacon, a wind wheel). Each axis has a full
// speed and an acceleration in degrees per second; the object starts at
// full spin when its parameters are applied, and winds down for good when
// its "On expression" reads 0 or, while destructable, when it is shot. Its
// rotate sound reads one sound channel: the spin over the full speed,
// summed over the axes and held to 0..1.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/rigidobj.h"

constexpr int ROTATINGOBJECT_NAME_SIZE = 16;
// Simulation steps a second.
constexpr float ROTATINGOBJECT_STEPS_PER_SECOND = 30.0f;

// The sound channel record the rotate sound reads: the count (1), then the value.
struct RotatingObjectSoundChannel {
    uintptr_t count;
    uintptr_t value;  // a float's bits
};

struct RotatingObject {
    RigidDynCubeObj rigid;
    char rotateSound[ROTATINGOBJECT_NAME_SIZE];  // "Rotate sound"
    char modelName[ROTATINGOBJECT_NAME_SIZE];    // "Model"
    float fullSpeed[3];                          // "Degrees per second X/Y/Z-axis"
    float acceleration[3];                       // "Acceleration, degrees per second X/Y/Z-axis"
    uint8_t isDestructable;                      // "Destructable"
    float wantedSpin[3];                         // degrees a second each axis tends to
    float currentSpin[3];                        // degrees a second
    float angles[3];                             // degrees about x, y and z
    Matrix33 placedOrientation;                  // "Orientation"
    Matrix33 spin;                               // the rotation of the three angles
    Vec3d placedPosition;                        // "Position"
    QTaskRef* soundRef;                          // the playing rotate sound
    RotatingObjectSoundChannel* soundChannel;    // {1, value}, allocated
    uint8_t isDestroyed;                         // shot while destructable
    LevelExpression onExpression;                // "On expression"
    Matrix33 appliedOrientation;                 // "Orientation" when last applied or followed
};

extern uint16_t RotatingObject_Type;
void RotatingObject_Register();
void RotatingObject_Unregister();

// The rotating object a task is, NULL for any other task.
RotatingObject* RotatingObject_FromTask(QTask* task);
// The value of the object's sound channel, 0..1 (0 for what is no rotating object).
float RotatingObject_GetSoundChannel(QTask* task);
