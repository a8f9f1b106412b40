// The Direct3D object renderer: loaded meshes as device resources (shared
// static vertex buffers filled in batches, one index buffer per mesh, the
// prepared vertices of skinned meshes, lightmap coordinates fitted to the
// device's texture sizes), the renderer's state-switch entries, texture
// filtering and effect textures, and the drawing of rigid and lightmapped
// meshes that the skinned and spline drawing shares.
//
// The mesh file's bytes are never written: a mesh's render data is the side
// record D3DMeshRenderData (the mesh's MeshSlots::renderData), which holds
// the chunk addresses and heap copies of the vertices that loading changes
// (scaled normals, fitted lightmap coordinates).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "platform/gfx.h"

struct Mesh;
struct MTPModel;
struct VirModel;
struct QTask;
struct Texture;
struct MeshDrawRecord;
struct MeshModelArgs;

// --- Static vertex formats -----------------------------------------------------------------
constexpr int32_t D3DMESH_FORMAT_RIGID = 0;
constexpr int32_t D3DMESH_FORMAT_LIGHTMAPPED = 1;
constexpr int32_t D3DMESH_FORMATS = 2;
constexpr uint32_t D3DMESH_FVF_RIGID = 0x112;        // position, normal, one texture pair
constexpr uint32_t D3DMESH_FVF_LIGHTMAPPED = 0x202;  // position, two texture pairs
constexpr uint32_t D3DMESH_FVF_SKINNED = 0x152;      // position, normal, diffuse, one texture pair
constexpr int32_t D3DMESH_STRIDE_RIGID = 32;
constexpr int32_t D3DMESH_STRIDE_LIGHTMAPPED = 28;
// A batch holds at most this many meshes and vertices (16-bit indices).
constexpr int32_t D3DMESH_BATCH_MESHES = 1000;
constexpr int32_t D3DMESH_BATCH_VERTICES = 65535;
// The static-buffer table starts with room for this many buffers and grows.
constexpr int32_t D3DMESH_STATIC_BUFFERS = 208;
// World units to device units.
constexpr float D3DMESH_RENDER_SCALE = 0.001f;
// Skinned vertices carry up to four bone influences.
constexpr int32_t D3DMESH_MAX_INFLUENCES = 4;

// Group flags (REND byte 0).
constexpr uint8_t D3DMESH_GROUP_UNLIT = 0x01;
constexpr uint8_t D3DMESH_GROUP_TRANSPARENT = 0x04;
constexpr uint8_t D3DMESH_GROUP_REFLECTION = 0x20;
constexpr uint8_t D3DMESH_GROUP_ALPHATEST = 0x40;
constexpr uint16_t D3DMESH_NO_SLOT = 0xFFFF;

struct D3DMeshStaticBuffer;

// One rigid or lightmapped mesh's place in a static vertex buffer.
struct D3DMeshStream {
    ListNode node;                  // on its buffer's list once placed
    int32_t placed;                 // 1 once written into a static buffer
    uint16_t firstVertex;           // the mesh's first vertex in its buffer
    uint16_t vertexCount;
    D3DMeshStaticBuffer* buffer;    // NULL until placed
    const uint8_t* source;          // the vertices to copy (the render data's vertex copy)
    int32_t stride;                 // 32 or 28
};

// One shared static vertex buffer with what is needed to make it again.
struct D3DMeshStaticBuffer {
    PlatGfxVertexBuffer* buffer;    // NULL while released
    uint32_t size;                  // bytes
    uint32_t usage;
    uint32_t fvf;
    int32_t pool;
    int32_t stride;
    ListHeader streams;             // D3DMeshStream, in placing order
};

// A mesh's index buffer (16-bit, filled from FACE).
struct D3DMeshIndexHolder {
    PlatGfxIndexBuffer* buffer;     // NULL when creation failed or without display
    void* block;                    // a memory block freed with it (NULL for meshes)
};

// A prepared skinned vertex (40 bytes).
struct D3DMeshSkinnedVertex {
    float position[3];  // rest position: file position plus the rest position of its bone
    float normal[3];    // scaled by the render scale
    float u, v;
    uint32_t bones;     // four bone numbers, influence 0 in the lowest byte
    uint32_t weights;   // four weights 0..255 in the same order
};
static_assert(sizeof(D3DMeshSkinnedVertex) == 40, "skinned vertex layout");

// A file vertex of a skinned mesh in the rigid layout: position relative to
// its bone, scaled normal, texture coordinates (what the fast primary-bone
// path transforms).
struct D3DMeshBoneVertex {
    float position[3];
    float normal[3];
    float u, v;
};
static_assert(sizeof(D3DMeshBoneVertex) == 32, "bone vertex layout");

// The skinning record of a skinned mesh.
struct D3DMeshSkinning {
    D3DMeshSkinnedVertex* vertices;  // vertexCount
    D3DMeshBoneVertex* boneVertices; // vertexCount: the file's VRTX records decoded
    const uint8_t* fileVertices;     // the VRTX data (vertexCount + extraCount records of 40 bytes)
    float* boneRest;                 // 3 per bone
    uint32_t* counters;              // 2 bits per vertex (extra influences 0..3), 16 per word
    int32_t counterWords;            // vertexCount / 16 + 1
    int32_t vertexCount;
    int32_t extraCount;
    int32_t boneCount;
};

// The render data of a loaded mesh (what the D3DR slots hold).
struct D3DMeshRenderData {
    int32_t kind;                  // MESH_KIND_*
    const uint8_t* d3dr;           // the D3DR chunk data
    int32_t triangleCount;
    int32_t groupCount;
    int32_t vertexCount;
    int32_t extraCount;            // skinned: extra-influence records
    const uint8_t* fileVertices;   // VRTX data
    const uint8_t* faces;          // FACE data (triangleCount x 6 bytes)
    const uint8_t* groups;         // REND data (groupCount x 32, or x 28 for kind 3)
    uint32_t groupSize;
    const uint8_t* lightmaps;      // LTMP data (kind 3), NULL otherwise
    int32_t lightmapCount;
    // Rigid and lightmapped: the vertices in the device layout (32 or 28
    // bytes each), normals scaled and lightmap coordinates fitted; the
    // static buffers are filled from it.
    uint8_t* vertices;
    D3DMeshStream* stream;         // rigid and lightmapped
    D3DMeshIndexHolder* indices;   // every kind
    D3DMeshSkinning* skinning;     // skinned
};

// One render group of a mesh, decoded (both layouts).
struct D3DMeshGroup {
    uint8_t flags;
    uint8_t transparency;          // kinds 0 and 1
    float centre[3];
    uint16_t startIndex;
    uint16_t triangleCount;
    uint16_t minimumVertex;
    uint16_t vertexCount;
    uint16_t textureSlot;          // D3DMESH_NO_SLOT: untextured
    uint16_t secondSlot;           // kinds 0 and 1; D3DMESH_NO_SLOT: none
    uint8_t secondBlend;           // kinds 0 and 1
    uint16_t lightmapIndex;        // kind 3
};

// --- Effect textures --------------------------------------------------------------------------
constexpr int32_t D3DMESH_EFFECT_INFRARED = 0;     // "LOCAL:common/textures/infra_scale2.tex"
constexpr int32_t D3DMESH_EFFECT_GLOW = 1;         // "LOCAL:common/textures/glowsprite.tex"
constexpr int32_t D3DMESH_EFFECT_SPLASH = 2;       // "LOCAL:common/textures/megasplash.tex"
constexpr int32_t D3DMESH_EFFECT_LINEFILTER1 = 3;  // line filters 1..4: 3..6
constexpr int32_t D3DMESH_EFFECT_INFRARED8 = 7;    // "LOCAL:common/textures/infra_scale8.tex" (not loaded)
constexpr int32_t D3DMESH_EFFECT_TEXTURES = 8;
// The texture of an effect record, or NULL while it is not loaded.
Texture* D3DMesh_GetEffectTexture(int32_t index);

// --- Texture filtering --------------------------------------------------------------------------
constexpr int32_t D3DMESH_FILTER_BILINEAR = 0;
constexpr int32_t D3DMESH_FILTER_TRILINEAR = 1;
constexpr int32_t D3DMESH_FILTER_ANISOTROPIC = 2;
void Direct3DRender_SetFilterMode(int32_t requested);
int32_t Direct3DRender_GetFilterMode();
// Sets the mode as it stands, unchecked (tests; -1 means none supported).
void Direct3DRender_ForceFilterMode(int32_t mode);
void Direct3DRender_SetStageFilter(uint32_t stage);

// The infrared flag: while set, skinned models draw with the infrared ramp.
void D3DMesh_SetInfrared(int32_t flag);
int32_t D3DMesh_GetInfrared();

// --- State-switch entries ---------------------------------------------------------------------------
// The indices the renderer's entries got in their switches (-1 outside Init and Quit).
struct D3DMeshSwitchEntries {
    int32_t blendOpaque, blendAlphaTest, blendAlpha, blendAdditive;
    int32_t stageTextured, stageLightmapped, stageNormalRamp;
    int32_t materialLit, materialUnlit, materialLitNoDepthWrite, materialUnlitNoDepthWrite, materialLitVertexColour;
};
extern D3DMeshSwitchEntries D3DMesh_Entries;
// A render state and a texture-stage state on the device (nothing without one).
void D3DMesh_RS(uint32_t state, uint32_t value);
void D3DMesh_TSS(uint32_t stage, uint32_t state, uint32_t value);
// The blend entry of a group's flags (0x40 alpha test, 0x04 with 0x01
// additive, 0x04 blended, else opaque); additive also turns lighting,
// stage-0 colour and fog off. D3DMesh_EndGroupBlend sets them back.
void D3DMesh_ApplyGroupBlend(uint8_t flags);
void D3DMesh_EndGroupBlend(uint8_t flags);

// --- Start-up and the model methods --------------------------------------------------------------
void D3DMesh_Init();
void D3DMesh_Quit();
int D3DMesh_LoadModel(void* argument);    // MeshModelArgs
int D3DMesh_UnloadModel(void* argument);  // MeshModelArgs
int D3DMesh_InitModels(void* argument);
int D3DMesh_DeinitModels(void* argument);
// The level start and end: InitModels through the render mode, then the effect textures.
void InitModels();
void DeinitModels();
void D3DMesh_LoadEffectTextures();
void D3DMesh_FreeEffectTextures();

// The static batches and buffers, for the device callbacks and tests.
void D3DMesh_FlushStaticBatch(int32_t format);
int32_t D3DMesh_GetPendingMeshes(int32_t format);
int32_t D3DMesh_GetPendingVertices(int32_t format);
int32_t D3DMesh_GetStaticBufferCount();
D3DMeshStaticBuffer* D3DMesh_GetStaticBuffer(int32_t index);
void D3DMesh_LostCallback();
void D3DMesh_RestoreCallback();
void D3DMesh_ModeSetCallback();
void D3DMesh_ReleaseCallback();

// The device's texture-size answer for a lightmap (tests replace it to grant other sizes).
using D3DMeshTextureCheck = void (*)(uint32_t* width, uint32_t* height);
void D3DMesh_SetTextureCheck(D3DMeshTextureCheck check);

// The render data of a mesh (NULL when it has none) and its groups.
D3DMeshRenderData* D3DMesh_GetRenderData(const Mesh* mesh);
void D3DMesh_ReadGroup(const D3DMeshRenderData* data, int32_t index, D3DMeshGroup* out);

// Skinned meshes: the extra-influence counter of vertex v.
inline int32_t D3DMesh_GetInfluenceCounter(const D3DMeshSkinning* skinning, int32_t v) {
    return static_cast<int32_t>((skinning->counters[v >> 4] >> ((v & 15) * 2)) & 3u);
}

// --- What the mesh drawing reads of a world object -----------------------------------------------
struct D3DMeshObject {
    QTask* task;
    Vec3d position;            // world units
    const Matrix33* orientation;
    Vec3 scale;
    VirModel* model;           // NULL: the "missing" model
    QTask* sector;             // NULL outside sectors
    uint16_t type;
    int32_t worldObject;       // 0 for first-person models
    int32_t word;              // copied into deferred items
    void* const* lightmapSets; // one per level (NULL entries: none); NULL without
    float radius;
};
// Fills the view from a ModelObj-based task.
void D3DMesh_ReadObject(QTask* task, D3DMeshObject* out);

// --- Mesh drawing shared by every kind ----------------------------------------------------------------
int D3DMesh_DrawRigidMesh(void* argument);  // MeshDrawRecord
// One group of a kind 0 or 1 mesh with stream, indices and transforms set.
void D3DMesh_DrawGroup(MTPModel* model, const D3DMeshGroup* group, int32_t indexed, int32_t firstVertex);
void D3DMesh_SetObjectFog(const double* centre, float radius);
void D3DMesh_SetMeshFog(const D3DMeshObject* object, const Mesh* mesh);
// The fog range for a view depth z and radius r (what SetObjectFog sets).
void D3DMesh_ComputeFogRange(float z, float r, float density, float* start, float* end);
// Stream, indices and vertex format of a static (rigid or lightmapped) mesh;
// 0 when it cannot be drawn.
int D3DMesh_SetStaticStream(const D3DMeshRenderData* data);
// The device texture of a model's texture slot (NULL: none).
PlatGfxTexture* D3DMesh_SlotTexture(const MTPModel* model, uint16_t slot);
// D3DTS_WORLD from the object's orientation, scale and camera-relative position.
void D3DMesh_SetWorldMatrix(const D3DMeshObject* object);
// The first-person projection (a copy of the active context made active)
// and back; `aspect` as the display front gives it.
void D3DMesh_BeginFirstPerson(float aspect);
void D3DMesh_EndFirstPerson();
// Queues the mesh's glow points for the object (device units, camera-relative).
void D3DMesh_QueueGlows(const D3DMeshObject* object, const Mesh* mesh);
// Queues one glow entry (GLOW record) at a world point; 0 when the sorted list is full.
int D3DMesh_QueueGlowPoint(const double* world, const uint8_t* entry);
// The view depth (world units) of a world point through the active context.
float D3DMesh_ViewDepth(const double* point);

// The transparent batch state two consecutive deferred items compare; the
// skinned and spline items use the same batching.
struct D3DMeshBatchState {
    void* texture;
    void* secondTexture;
    int32_t worldObject;
    uint8_t flags;
    uint8_t transparency;
    uint8_t secondBlend;
};
// Opens (or continues) the shared transparent batch for an item of the
// given state and vertex pool (dynamic-geometry pool 0 for FVF 0x112, 2 for
// 0x202), reserving n vertices and t triangles with the client indices
// (bias = the group's minimum vertex); the vertex write pointer, NULL when
// nothing can be written.
uint8_t* D3DMesh_BeginTransparent(const D3DMeshBatchState* state, int32_t pool, int32_t lightmapped,
                                  int32_t n, int32_t t, const uint16_t* indices, int32_t bias);
// Ends the open transparent batch (a null deferred item).
void D3DMesh_FlushTransparent();

// --- Handlers the skinned and spline drawing provides -------------------------------------------
int D3DMesh_DrawBoneMesh(void* argument);
int D3DMesh_DrawSplineMesh(void* argument);
// The most vertices of one spline mesh level that DrawSplineMesh bends: the
// dynamic vertex ring the kind's bent vertices are written to (rigid 4096,
// lightmapped 65535). A larger level is not drawn.
int32_t D3DMesh_GetSplineVertexLimit(int32_t kind);
int D3DMesh_MarkBoneHit(void* argument);
// The SplineObjSegment "GetClosestVertex" handler.
void D3DMesh_SplineGetClosestVertex(QTask* task, void* data);
// Installs the SplineObjSegment handler (D3DMesh_Init calls it).
void D3DMesh_InstallSplineHandlers();
