// The render-mode-independent front of mesh drawing: the render methods
// through which objects draw their models, the two model events, the view
// cache with the sphere test against the view, the level choice of skinned
// and spline objects, texture-slot redirection and the mesh-table accessors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"

struct Mesh;
struct MTPModel;
struct VirModel;
struct QTask;
struct FrustumPlaneSet;

// The draw record of DrawRigidMesh, DrawBoneMesh and DrawSplineMesh.
struct MeshDrawRecord {
    QTask* object;
    const int32_t* lightCodes;  // the light-entry codes that reach the object (frame buffer)
    int32_t lightCount;
    const void* fogLayers;      // the fog layers that reach it
    int32_t fogCount;
    int32_t pass;               // 2: a reflection or second pass
    int32_t allowDeferred;      // non-zero: transparent groups go to the depth-sorted list
    int32_t visibilityKnown;    // non-zero: no frustum or portal test
    // The clip-plane sets in force when a building's portal walk ran (its rooms
    // are drawn later, after other walks changed the current ones); none: NULL, 0.
    const FrustumPlaneSet* clipPlanes;
    int32_t clipPlaneCount;
};

// The argument of GenericUVFromRenderModeUV and RenderModeUVFromGenericUV.
struct MeshUVArgs {
    int32_t word0, word1;  // not read
    float u, v;
    float outU, outV;
};

// The argument of ExcludeObject.
struct MeshExcludeArgs {
    const float* centre;  // view space
    float radius;
    int32_t* fullyInside;  // NULL when not asked
    int32_t excluded;
};

// The bounding-sphere record of an object (offset from its position).
struct MeshObjectSphere {
    float offset[3];
    float radius;
};

// The object fields the mesh front reads.
struct MeshRenderObject {
    Vec3d position;
    float radius;
    const MeshObjectSphere* sphere;  // NULL: the object has none
    VirModel* model;
};

// The argument of IsTransparent.
struct MeshTransparentArgs {
    const MeshRenderObject* object;
    int32_t level;
    int32_t transparent;
};

// The view cache: the tangents of the clip rectangle's four sides in view
// space with the cosines of their angles, and the change counts they were
// computed for.
struct MeshViewCache {
    float tanLeft, tanRight, tanTop, tanBottom;
    float cosLeft, cosRight, cosTop, cosBottom;
    uint32_t contextChangeCount;
    uint32_t clipChangeCount;
    uint32_t refreshCount;  // how often the sides were computed
};

// A sphere closer in depth than its radius plus this is never fully inside.
constexpr float MESHRENDER_INSIDE_MARGIN = 409.6f;

void MeshRender_Init();
void MeshRender_Quit();

int32_t MeshRender_GetDrawRigidMesh();
int32_t MeshRender_GetDrawForest();
int32_t MeshRender_GetDrawBoneMesh();
int32_t MeshRender_GetDrawSplineMesh();
int32_t MeshRender_GetDrawLightmapMesh();
int32_t MeshRender_GetExcludeObject();
int32_t MeshRender_GetIsTransparent();
int32_t MeshRender_GetUpdateMesh();
int32_t MeshRender_GetGenericUVFromRenderModeUV();
int32_t MeshRender_GetRenderModeUVFromGenericUV();
int32_t MeshRender_GetMarkBoneHit();
uint16_t MeshRender_GetLightsourcingDataEvent();
uint16_t MeshRender_GetChangeModelEvent();
// The camera-filter types the EditCamera type keeps (filled by that type).
struct PtrArray;
PtrArray* MeshRender_GetCameraFilterTypes();

float MeshRender_GetFirstPersonFactor();
void MeshRender_SetFirstPersonFactor(float factor);

int32_t MeshRender_ExcludeObject(const float* centre, float radius, int32_t* fullyInside);
int32_t MeshRender_ExcludeSplineObject(const MeshRenderObject* object, int32_t* fullyInside);
int32_t MeshRender_SelectBoneLod(const MeshRenderObject* object);
int32_t MeshRender_SelectSplineLod(const MeshRenderObject* object);
const MeshViewCache* MeshRender_GetViewCache();

float VirModel_GetScale(const VirModel* model);

// Mesh tables, on a mesh or on a package model (its mesh).
int32_t MeshRender_GetMagicVertexCount(const Mesh* mesh);
int32_t MeshRender_GetMagicVertexCount(const MTPModel* model);
const uint8_t* MeshRender_GetMagicVertex(const Mesh* mesh, int32_t index);
const uint8_t* MeshRender_GetMagicVertex(const MTPModel* model, int32_t index);
void MeshRender_GetMagicVertexPosition(const Mesh* mesh, int32_t index, float* out);
void MeshRender_GetMagicVertexPosition(const MTPModel* model, int32_t index, float* out);
int32_t MeshRender_GetAttachmentCount(const Mesh* mesh);
int32_t MeshRender_GetAttachmentCount(const MTPModel* model);
const uint8_t* MeshRender_GetAttachment(const Mesh* mesh, int32_t index);
const uint8_t* MeshRender_GetAttachment(const MTPModel* model, int32_t index);
int32_t MeshRender_GetTextureAnimCount(const Mesh* mesh);
int32_t MeshRender_GetTextureAnimCount(const MTPModel* model);
int32_t MeshRender_GetTextureAnimValue(const Mesh* mesh, int32_t index);
int32_t MeshRender_GetTextureAnimValue(const MTPModel* model, int32_t index);
void MeshRender_SetTextureAnimSource(Mesh* mesh, int32_t index, int32_t source);
void MeshRender_SetTextureAnimSource(const MTPModel* model, int32_t index, int32_t source);

// Texture-slot redirection of a package model.
void MeshRender_ApplySlotRemap(MTPModel* model);
void MeshRender_RestoreSlotRemap(MTPModel* model);
void MeshRender_GetRemapSources(const MTPModel* model, int32_t* out);
void MeshRender_SetRemapSources(MTPModel* model, const int32_t* sources);
size_t MeshRender_GetRemapSize(const MTPModel* model);

// Frees each non-null block of the five and clears its pointer.
void MeshRender_FreeCacheBlocks(void** blocks);

// The Direct3D mode's handlers.
int D3DMesh_UpdateMesh(void* argument);
int D3DMesh_CopyUV(void* argument);
int D3DMesh_ExcludeObject(void* argument);
int D3DMesh_IsTransparent(void* argument);
