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

// --- Frame services of the world's drawing -------------------------------------------
// Draws the shadow volumes accumulated so far into the stencil buffer; run after every draw pass.
void ShadowVolume_RenderStencil();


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

// --- Model shadow volumes ---------------------------------------------------------------
struct QTask;
// The light-facing faces of a model built for one placed object (empty until built).
struct VirModel;
struct CubeWorld;
struct ShadowVolumeBuild {
    void* indexBuffer;
    int32_t indexCount;
};
// The event whose data asks a shadow caster for its cast length; undefined
// until the shadow volumes register it.
extern uint16_t GetShadowInfo_Event;
void ShadowVolume_Build(VirModel* model, ShadowVolumeBuild* build, const Vec3d* position, const Matrix33* orientation);
void ShadowVolume_FreeBuild(ShadowVolumeBuild* build);
void ShadowVolume_Queue(QTask* object, ShadowVolumeBuild* build, int32_t level);
float ShadowVolume_GetCastLength(const Vec3d* position, CubeWorld* world, float limit);

// --- Shadow switches -----------------------------------------------------------------------
// The shadow flag and strength that the directional light sets; the flag
// stays 0 unless the device can draw stencil shadows (its stencil caps
// include KEEP, REPLACE, INCRSAT and DECRSAT and its depth format carries a
// stencil).
int32_t Shadow_IsEnabled();
float Shadow_GetStrength();
void Shadow_SetEnabled(int32_t requested, float strength);
int Shadow_StencilSupported();

// --- World root ---------------------------------------------------------------------------
// The task every world object is a child of: the one set, else the current
// level (NULL: no world).
QTask* World_GetRoot();
void World_SetRoot(QTask* root);
