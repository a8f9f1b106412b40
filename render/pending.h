// Renderer services that the engine core calls before the renderer is built.
#pragma once

#include <cstdint>

#include <cstddef>

// --- Camera state of the frame (read by the world's drawing walk) ---------------------
#include "core/mathlib.h"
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

// --- Mesh renderer --------------------------------------------------------------------
// Non-zero when a camera-space sphere lies outside the current view.
int MeshRender_ExcludeObject(const Vec3* centre, float radius, void* viewData);

// --- World root ---------------------------------------------------------------------------
// The task every world object is a child of: the one set, else the current
// level (NULL: no world).
struct QTask;
QTask* World_GetRoot();
void World_SetRoot(QTask* root);

// --- Render-object start-up ---------------------------------------------------------------
// The engine core, then the render modules and the render, world and sound
// object types in their fixed order; RenderObjects_Quit undoes it in reverse.
void RenderObjects_Init();
void RenderObjects_Quit();

// --- Rigid object drawing -----------------------------------------------------------------
// The world's model draw of a rigid object: 0 when the object still has to be
// drawn as a rigid mesh by the renderer.
int RigidObj_DrawModel(QTask* object);

// --- Bone objects' view test ------------------------------------------------------------
struct BoneDynCubeObj;
// Non-zero when the object's sphere lies outside the view; *fullyInside tells
// whether it lies wholly inside.
int32_t BoneObj_Exclude(BoneDynCubeObj* object, int32_t* fullyInside);
