// Human queries: what a human answers when the world, the AI, the camera,
// the map computer or an area trigger asks it something (drawing, sight
// lines, shots, the camera's place, detection, the fire path, shadows,
// markers), the per-step activation search, and the HumanShadow type.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct Human;
struct QTask;

// --- The camera's question -----------------------------------------------------------
// Camera modes a human answers.
constexpr int32_t HUMANCAMERA_MODE_FIRST_PERSON = 1;
constexpr int32_t HUMANCAMERA_MODE_CHASE = 2;
constexpr int32_t HUMANCAMERA_MODE_ORBIT = 3;
constexpr int32_t HUMANCAMERA_MODE_SCRIPTED = 4;
constexpr int32_t HUMANCAMERA_MODE_ORBIT_MOUSE = 5;
constexpr int32_t HUMANCAMERA_MODE_AT_VIEW = 6;
constexpr int32_t HUMANCAMERA_MODE_FOLLOW = 7;

// What the camera asks a human every frame (GetHumanCameraInfo), filled by
// the human: where the camera should be and how it should look.
struct HumanCameraInfo {
    Vec3d position;            // the eye, the body centre (orbit modes) or the scripted position
    Matrix33 orientation;      // the eye's orientation
    float vFOV;                // field of view (tangent value)
    Matrix33 bodyOrientation;  // the body's orientation
    float vObjectFOV;          // the first-person model's field of view
    int32_t mode;              // HUMANCAMERA_MODE_*; other values: no placement
};

// The Human's answer to GetHumanCameraInfo (data: HumanCameraInfo*).
void Human_GetHumanCameraInfoHandler(QTask* task, void* data);
