// The sky task: a placed sky setting holding a vertical displacement and a
// turn about the vertical axis for whoever draws the sky. It takes part in
// the world's per-frame Enter through the always-drawn list, and does
// nothing there.
#pragma once

#include <cstdint>

#include "world/qobj.h"

struct CubeWorld;

// The always-drawn list links objects through their cube-object record, so
// the task begins with one (its task is the record's task); only the links,
// the draw queue and the Enter data of that record are used.
struct SkyTask {
    DynCubeObj link;
    CubeWorld* world;        // the world whose always-drawn list holds the task
    float gammaRotation;     // Gamma Rotation (radians)
    float zDisplacement;     // Z Displacement (world units)
};

extern uint16_t SkyTask_Type;
void SkyTask_Register();
void SkyTask_Unregister();
uint16_t SkyTask_GetTypeID();
