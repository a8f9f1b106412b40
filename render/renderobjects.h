// The frame's camera state and scene lights that the world's drawing reads.
// (The render-object layer's start-up list is the program's: app/startup.h.)
#pragma once

#include <cstdint>

#include "core/mathlib.h"

// --- Camera state of the frame (read by the world's drawing walk) ---------------------
struct RenderCameraState {
    Matrix33 matrix;        // world to camera space: rows right, down, forward
    Vec3d position;
    float zoomX, zoomY;     // tangents of the half view angles
    int32_t frame;          // advanced once per rendered frame
    float nearDistance;     // 409.6 by default
    int32_t worldDrawing;   // world drawing enabled
    int32_t objectDrawing;
    int32_t originInt[3];   // the world's origin offset for the frame
    Vec3d origin;
};
RenderCameraState* Render_GetCamera();
// The debug wireframe switch: while it is on, drawers that honour it draw in wireframe.
extern int32_t Render_DebugWireframe;

// --- Scene lights ---------------------------------------------------------------------
// The scene's ambient colour and its main directional light (NULL: none).
struct Lightsource;
struct SceneLights {
    float ambient[3];
    const Lightsource* sun;
};
SceneLights* Scene_GetLights();
