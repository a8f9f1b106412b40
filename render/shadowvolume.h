// Stencil shadows: ShadowVolume objects extrude their shadow-volume mesh
// away from the sun into one shared vertex and index buffer, drawn into the
// stencil buffer (depth-fail counting, two passes) after each draw slot of
// the world; the ShadowLayer darkens every pixel whose stencil value is not
// zero with one multiplying rectangle. Models may queue their own
// light-facing faces, drawn with stencil value 0 just before the darkening.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/mesh.h"
#include "world/qobj.h"
#include "world/tagitem.h"

struct CubeWorld;
struct Mesh;
struct QTask;
struct ShadowVolumeMesh;
struct VirModel;
struct PlatGfxIndexBuffer;

// The shared buffers: vertices (position only) and 16-bit indices.
constexpr int32_t SHADOWVOLUME_MAX_VERTICES = 1024;
constexpr int32_t SHADOWVOLUME_MAX_INDICES = 9600;
// Room kept for one section before it is extruded: its caps (3 per face)
// and sides (6 per silhouette edge) must fit; the loader refuses larger ones.
constexpr int32_t SHADOWVOLUME_SECTION_RESERVE = SHADOW_SECTION_INDEX_RESERVE;
// A section's vertices and edges: the link tables and the 32-bit edge masks.
constexpr int32_t SHADOWVOLUME_SECTION_VERTICES = SHADOW_MAX_SECTION_VERTICES;
constexpr int32_t SHADOWVOLUME_SECTION_EDGES = 32;
// Cast lengths (world units) and the distance beyond which nothing is drawn.
constexpr float SHADOWVOLUME_MIN_CAST = 12288.0f;
constexpr float SHADOWVOLUME_MAX_CAST = 81920.0f;
constexpr double SHADOWVOLUME_MAX_DISTANCE_SQ = 9.437184e10;  // 307200 squared
// World units to device units.
constexpr float SHADOWVOLUME_SCALE = 0.001f;
// Levels of detail a model build holds.
constexpr int32_t SHADOWVOLUME_BUILD_LEVELS = 5;
// The draw slot of the darkening layer, and of a volume before it knows its caster.
constexpr int32_t SHADOWLAYER_SLOT = 13;
constexpr int32_t SHADOWVOLUME_DEFAULT_SLOT = 5;
// The darkening rectangle: multiplying, only where the stencil value is above 0.
constexpr uint32_t SHADOWLAYER_RECT_FLAGS = 0x80100000u;

// What GetShadowInfoEvent asks of the caster: `drawn` is set when the
// volume was drawn since the last question (the caster fits its cast length
// only then); the caster answers enabled, the cast length and the animated
// object whose bones carry bone-bound sections.
struct ShadowInfo {
    float minimumCastLength;
    float castLength;
    int32_t drawn;
    int32_t enabled;
    QTask* boneObject;
};

struct ShadowVolume {
    DynCubeObj base;               // base.drawQueue: the draw slot
    CubeWorld* world;
    Matrix33 orientation;
    Matrix33 localOrientation;
    Vec3 localOffset;
    AttachAnswer attach;
    ShadowInfo info;
    ShadowVolumeMesh* mesh;        // NULL: none
};

// The creation record of a ShadowVolume (kind 1: a volume with a mesh).
struct ShadowVolumeCreateRecord {
    const char* meshName;
    CubeWorld* world;
    Vec3 localOffset;
    Matrix33 orientation;
    Matrix33 localOrientation;
    QTask* caster;                 // the object casting the shadow (its draw slot); NULL: slot 5
    int32_t kind;
    int32_t inserting;             // 1: file the volume in the world now
};

// The light-facing faces of a model's levels, built for one placed object.
struct ShadowVolumeBuild {
    PlatGfxIndexBuffer* indexBuffer;
    int32_t firstIndex[SHADOWVOLUME_BUILD_LEVELS];
    int32_t faceCount[SHADOWVOLUME_BUILD_LEVELS];
};

// The transform of the section being extruded: device-space matrix and
// translation (camera relative) and the extrusion vector.
struct ShadowTransform {
    float matrix[9];
    float translation[3];
    float extrusion[3];
};

// Figures for tests and benchmarks.
struct ShadowVolumeStats {
    int32_t triangles;         // +2 per face and per silhouette edge extruded
    int32_t displayTriangles;  // the count after the last volume drawn
    int32_t stencilDraws;      // draw calls into the stencil buffer
    int32_t flushes;           // stencil renders forced by full buffers
};

extern uint16_t GetShadowInfo_Event;

// --- Module state --------------------------------------------------------------------------
void ShadowVolume_Register();
void ShadowVolume_Unregister();
void Shadow_SetEnabled(int32_t requested, float strength);
int Shadow_StencilSupported();
// The rule behind it: the four stencil operations and a depth format with stencil bits.
int Shadow_StencilFormatSupported(uint32_t stencilCaps, int32_t depthFormat);
int32_t Shadow_IsEnabled();
float Shadow_GetStrength();
uint16_t Shadow_GetInfoEventID();
uint16_t ShadowVolume_GetTypeID();
uint16_t ShadowLayer_GetTypeID();
// The light direction (three floats pointing toward the light; NULL: no light).
void Shadow_SetLightDirection(const float* direction);
const float* Shadow_GetLightDirection();
// The directional light's own steps: flag, strength and direction at once.
void Shadow_SetState(int32_t flag, float strength, const float* direction);
ShadowVolumeStats* ShadowVolume_GetStats();

// --- Volumes ---------------------------------------------------------------------------------
float ShadowVolume_GetCastLength(const Vec3d* position, CubeWorld* world, float length);
void ShadowVolume_Update(ShadowVolume* object, int32_t inserting);
// A caster's answer to GetShadowInfoEvent: it casts; when the volume was
// drawn its cast length is fitted to the ground (limit 204800) plus `extra`.
constexpr float SHADOWVOLUME_CASTER_LIMIT = 204800.0f;
void ShadowVolume_AnswerInfo(ShadowInfo* info, const Vec3d* position, CubeWorld* world, float extra,
                             QTask* boneObject);
// The object-space vector away from the light for an orientation, with the
// module's transform set for it.
Vec3 ShadowVolume_SetTransform(const Matrix33* orientation, const Vec3d* position);
void ShadowVolume_Extrude(ShadowVolume* object, const ShadowSection* section, const Vec3* lightVector);
/*
Writes one section's closed volume: 2 x its vertices (each vertex then its
extruded copy) from `base`, and its indices; returns the number of indices,
or -1 when a silhouette vertex has a third silhouette edge (the section is
dropped). `silhouetteEdges` receives the silhouette edge count.
*/
int32_t ShadowVolume_ExtrudeSection(const ShadowSection* section, const Vec3* lightVector,
                                    const ShadowTransform* transform, uint16_t base, float* vertices,
                                    uint16_t* indices, int32_t* silhouetteEdges);
void ShadowVolume_RenderStencil();
int32_t ShadowVolume_GetVertexCount();
int32_t ShadowVolume_GetIndexCount();

// --- Model shadows ---------------------------------------------------------------------------
void ShadowVolume_Build(VirModel* model, ShadowVolumeBuild* build, const Vec3d* position, const Matrix33* orientation);
void ShadowVolume_FreeBuild(ShadowVolumeBuild* build);
void ShadowVolume_Queue(QTask* object, ShadowVolumeBuild* build, int32_t level);
int32_t ShadowVolume_GetQueuedCount();
// The number of indices of the light-facing faces of a mesh (written to `out` when given).
int32_t ShadowVolume_CollectFaces(const Mesh* mesh, const Matrix33* orientation, uint16_t* out);

// --- Frame and device callbacks ------------------------------------------------------------
void ShadowVolume_FrameEnd();
void ShadowVolume_FrameFlush();
void ShadowVolume_CreateBuffers();
void ShadowVolume_ReleaseBuffers();

// The darkening layer's Enter (the layer instance is queued once per frame).
QTask* ShadowLayer_GetInstance();
