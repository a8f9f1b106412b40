// The rigid objects' drawing: the per-frame draw (Enter) with its portal
// handling, the environment-map pass and enumeration, the bounding sphere,
// and the nearest depth at which an object's triangles are visible in the
// current viewport, with the triangle clipper that finds it.
#pragma once

#include <cstdint>

struct QTask;

// One clipper vertex: camera space (world units), its screen position,
// 1 / depth and its outcode.
struct ClipVertex {
    float x, y, z;
    float sx, sy;
    float invZ;
    int32_t outcode;
};

// Outcode bits: outside the clip rectangle's left, top, right and bottom
// edges, and nearer than the near distance.
constexpr int32_t CLIP_LEFT = 1, CLIP_TOP = 2, CLIP_RIGHT = 4, CLIP_BOTTOM = 8, CLIP_NEAR = 16;

// The GetClosestVertex record: the third word is the best depth so far.
struct ClosestVertexQuery {
    int32_t word0;
    int32_t word1;
    float depth;
};

// The GetObjectBoundingSphere answer.
struct BoundingSphereAnswer {
    double centre[3];
    float radius;
};

// The EnumerateEnvmap record: the caller's list of {object, kind} entries
// (entries beyond its capacity are dropped unless it grows), a word not read
// here and flags (bit 2: collect objects).
struct EnvmapEntry {
    QTask* object;
    int32_t kind;  // 3: transparent, 2: opaque
};
struct EnvmapEntryList {
    EnvmapEntry* items;
    int32_t count;
    int32_t capacity;
    int32_t growStep;  // > 0: items are the list's own (malloc) and grow by this many
};
// Appends an entry: a full list grows by its step, or drops the entry
// without one; 0 when it was dropped.
int EnvmapEntryList_Append(EnvmapEntryList* list, QTask* object, int32_t kind);
struct EnvmapEnumeration {
    EnvmapEntryList* entries;
    int32_t word;
    int32_t flags;
};
constexpr int32_t ENVMAP_ENUM_COLLECT = 4;

// The normal pass of DrawRigidMesh; 2 is the environment-map pass.
constexpr int32_t RIGIDOBJ_PASS_NORMAL = 0;
constexpr int32_t RIGIDOBJ_PASS_ENVMAP = 2;

extern uint16_t DrawEnvmap_Event;
extern uint16_t EnumerateEnvmap_Event;

// The rigid type's registration followed by the render handlers; the
// counterpart releases the type and the two environment-map events.
void RigidObj_RenderInit();
void RigidObj_RenderQuit();

void RigidObj_EnterHandler(QTask* object, void* data);
void RigidObj_GetClosestVertexHandler(QTask* object, void* data);
void RigidObj_BoundingSphereHandler(QTask* object, void* data);
void RigidObj_DrawEnvmapHandler(QTask* object, void* data);
void RigidObj_EnumerateEnvmapHandler(QTask* object, void* data);

// The world's model draw of a rigid object (0: still to be drawn as a rigid
// mesh). A seam so that the portal handling can be watched.
using RigidObjModelDraw = int (*)(QTask* object);
void RigidObj_SetModelDraw(RigidObjModelDraw draw);

// The vertex's outcode against the current viewport's clip rectangle and
// the near distance, after filling its screen position and 1 / depth.
void Clip_ProjectVertex(ClipVertex* vertex, float nearDistance);
// What a clipped triangle is handed to: each surviving piece, three vertices.
struct ClipSink {
    void (*emit)(const ClipVertex* triangle, void* user);
    void* user;
};
// Clips the triangle to the near plane, then the clip rectangle's left, top,
// right and bottom edges, and hands every surviving piece to the sink.
void Clip_Triangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, float nearDistance,
                   const ClipSink* sink);
// Clips the triangle to the near plane and the clip rectangle and lowers
// *best to the nearest depth of what remains.
void Clip_NearestDepth(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, float* best,
                       float nearDistance);
// The deepest recursion the clipper reached since the last reset (a check
// that the recursion stays bounded).
int32_t Clip_GetMaxDepth();
void Clip_ResetMaxDepth();

// The mesh steps shared by the rigid and the spline objects, over vertices
// already in camera space: each vertex gets its outcode and, inside the
// view, lowers *best (returns how many lie outside); then the triangles of
// every face group that reach out of the view are clipped.
struct Mesh;
int32_t Clip_MeshVertices(ClipVertex* vertices, int32_t count, float* best, float nearDistance);
void Clip_MeshFaces(const Mesh* mesh, const ClipVertex* vertices, int32_t count, float* best, float nearDistance);
