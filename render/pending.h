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

// --- Render-object start-up ---------------------------------------------------------------
// The engine core, then the render modules and the render, world and sound
// object types in their fixed order; RenderObjects_Quit undoes it in reverse.
void RenderObjects_Init();
void RenderObjects_Quit();

// --- 2D particle systems --------------------------------------------------------------------
// The type Particle2DDynCubeObjTask (parent DynCubeObj).
void Particle2D_Register();
void Particle2D_Unregister();

// --- Rigid object drawing -----------------------------------------------------------------
// The world's model draw of a rigid object: 0 when the object still has to be
// drawn as a rigid mesh by the renderer.
int RigidObj_DrawModel(QTask* object);

// --- Spline objects and their segments ---------------------------------------------------
// The SplineObj type (parent RigidDynCubeObj), until the spline objects exist.
void SplineObj_Register();
void SplineObj_Unregister();
// A model bent along a spline: N segments over the model's x range [a, b],
// N + 1 frames (origin relative to the object, rotation), a straight flag
// (no bending: the object's orientation about the range's middle) and a
// reversed flag, and an optional bounding sphere.
#include "world/modelobj.h"
struct MeshObjectSphere;
struct SplineObjFrame {
    Vec3 origin;
    Matrix33 rotation;
};
struct SplineObjSegment {
    ModelObj model;
    int32_t segmentCount;
    float rangeStart, rangeEnd;
    uint8_t straight, reversed;
    SplineObjFrame* frames;          // segmentCount + 1, owned by the spline code
    const MeshObjectSphere* sphere;  // NULL: none
};
extern uint16_t SplineObjSegment_Type;
void SplineObjSegment_Register();
void SplineObjSegment_Unregister();
// Bends one model point along the object's frames (the vertex rule of the mesh drawing).
void SplineObj_TransformPoint(const Vec3* point, SplineObjSegment* object, Vec3* out);

// --- Bone objects' view test ------------------------------------------------------------
struct BoneDynCubeObj;
// Non-zero when the object's sphere lies outside the view; *fullyInside tells
// whether it lies wholly inside.
int32_t BoneObj_Exclude(BoneDynCubeObj* object, int32_t* fullyInside);
