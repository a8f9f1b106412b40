// Vertices computed on the CPU every frame: skinned meshes deformed by up to
// four bones per vertex and by morph targets, and meshes bent along the
// frames of a spline segment. The drawing that uses them is in
// d3dskindraw.cpp; these routines only compute.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/d3dmesh.h"

struct BoneRecord;
struct SplineObjSegment;
struct QTask;

// Output of primary-bone skinning and of bending: FVF 0x112, 32 bytes.
using D3DSkinVertex = D3DMeshBoneVertex;
// Output of weighted skinning: FVF 0x152, 36 bytes.
struct D3DSkinColouredVertex {
    float position[3];
    float normal[3];
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(D3DSkinColouredVertex) == 36, "coloured vertex layout");
// Output of bending a lightmapped mesh: FVF 0x202, 28 bytes.
struct D3DSkinLightmapVertex {
    float position[3];
    float u, v;
    float lu, lv;
};
static_assert(sizeof(D3DSkinLightmapVertex) == 28, "lightmapped vertex layout");

// A skinned mesh of more vertices is refused; morphs apply up to this many.
constexpr int32_t D3DSKIN_MAX_VERTICES = 4000;
constexpr int32_t D3DSKIN_MORPH_VERTICES = 4096;
constexpr int32_t D3DSKIN_MORPH_TARGETS = 16;
// The hit marking's per-bone vertex lists cover bones 0..49.
constexpr int32_t D3DSKIN_HIT_BONES = 50;
// A vertex within this distance (per axis, world units) of a hit is coloured.
constexpr float D3DSKIN_HIT_REACH = 491.52f;
constexpr uint32_t D3DSKIN_HIT_COLOUR = 0x00FF0000u;

// The bone frames skinning reads: the object's bone records (translation and
// rotation in object space) and the mesh's bone rest positions. A bone
// number the object has no record for keeps its rest pose.
struct D3DSkinBones {
    const BoneRecord* records;
    int32_t count;
    const float* rest;  // 3 per bone
    int32_t restCount;
};

// The vertices to skin: the mesh's own, or its morphed copy in `scratch`
// (D3DSKIN_MORPH_VERTICES entries) when a target with a non-zero weight
// moves a vertex and the mesh has at most that many vertices. `morph` is the
// MRPH chunk (NULL: none).
const D3DMeshSkinnedVertex* D3DSkin_Morph(const D3DMeshSkinning* skinning, const uint8_t* morph,
                                          uint32_t morphLength, const float* weights,
                                          D3DMeshSkinnedVertex* scratch);

// Primary-bone skinning of vertices first..first+count-1 into out[0..count-1]:
// position Rb (v - rb) + Tb, normal Rb n.
void D3DSkin_Primary(const D3DMeshSkinnedVertex* vertices, int32_t first, int32_t count,
                     const D3DSkinBones* bones, D3DSkinVertex* out);
// The same from the file vertices (positions relative to their bone) as
// Rb p + Tb with SSE, writing from the last vertex to the first.
void D3DSkin_PrimarySSE(const D3DMeshSkinning* skinning, int32_t first, int32_t count, const D3DSkinBones* bones,
                        D3DSkinVertex* out);
// Weighted skinning: up to four influences (the last takes the weight the
// others leave), the primary bone's normal and the object's vertex colour
// (white when `colours` is NULL).
void D3DSkin_Weighted(const D3DMeshSkinning* skinning, const D3DMeshSkinnedVertex* vertices, int32_t first,
                      int32_t count, const D3DSkinBones* bones, const uint32_t* colours,
                      D3DSkinColouredVertex* out);
// The weights of vertex v's influences 0..counter (sum 1).
void D3DSkin_GetWeights(const D3DMeshSkinning* skinning, const D3DMeshSkinnedVertex* vertices, int32_t v,
                        float* weights, int32_t* influences);

// Bends a model point (and a normal, when given) along the segment's frames:
// the point by the segment's own map, the normal by the frame of the span
// the point falls on (a straight segment keeps it).
void D3DSkin_Bend(const SplineObjSegment* object, const float* point, const float* normal, float* outPoint,
                  float* outNormal);

// The hit record of MarkBoneHit: the object hit, the hit position (world
// units) and the bone the hit reports.
struct D3DMeshBoneHit {
    QTask* object;
    float position[3];
    int32_t bone;
};
